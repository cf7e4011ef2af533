/*
 * Describes the records that say where shader parameters are placed, and looks them up by row. The
 * single-location types build on a common offset and add a size, a type or a constant buffer
 * location; the pass tables keep a start and a count per row into one shared array of locations,
 * which rowLocations cuts into slices.
 */
#include "Rendering/Base/ZodivRenderingShaderParameterLocation.h"

namespace Zodiv::PRendering {

ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferLocation, PBase) {
    ZODIV_MEMBER(m_offset);
}

ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferLocationSize, PShaderParameterCaptureBufferLocation) {
    ZODIV_MEMBER(m_size);
}

ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferLocationType, PShaderParameterCaptureBufferLocation) {
    ZODIV_MEMBER(m_type);
}

ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferLocationTypeConstantBuffer, PShaderParameterCaptureBufferLocation) {
    ZODIV_MEMBER(m_constantBufferLocation);
    ZODIV_MEMBER(m_size);
    ZODIV_MEMBER(m_type);
}

ZODIV_CONCRETE_CLASS(PShaderPassParameterLocationTypesBase, PBase) {
    ZODIV_MEMBER(m_parameterStart, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_parameterCount, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PShaderPassParameterLocationTypesConstantBuffer, PShaderPassParameterLocationTypesBase) {
    ZODIV_MEMBER(m_parameterLocations, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PShaderPassParameterLocationTypes, PShaderPassParameterLocationTypesBase) {
    ZODIV_MEMBER(m_parameterLocations, PCLASSMEMBER_READ_ONLY);
}

// With a start of 2 and a count of 3 in an array of 5, the result points at element 2 and count
// becomes 3. Whenever null is returned count is 0, so a loop over it does nothing; count itself
// must not be null.
const PShaderParameterCaptureBufferLocationTypeConstantBuffer* PShaderPassParameterLocationTypesConstantBuffer::rowLocations(
    uint32_t row, uint32_t* count) const {
    *count = 0;
    // Tested before the row indexes the start and count tables, for which only 0 to 3 are
    // accepted.
    if (row > 3) return nullptr;
    const uint32_t start = m_parameterStart[row];
    const uint32_t n = m_parameterCount[row];
    // A loaded table is trusted no further than its own array.
    if (n == 0 || start + n > m_parameterLocations.getCount()) return nullptr;
    *count = n;
    return m_parameterLocations.getData() + start;
}

// Parents are listed before the classes derived from them, and a type whose members are already
// registered is passed over.
void RegisterShaderParameterLocationClasses() {
    for (PClassDescriptor* type :
         {GetTypeDescriptor<PShaderParameterCaptureBufferLocation>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferLocationSize>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferLocationType>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferLocationTypeConstantBuffer>(),
          GetTypeDescriptor<PShaderPassParameterLocationTypesBase>(),
          GetTypeDescriptor<PShaderPassParameterLocationTypesConstantBuffer>(),
          GetTypeDescriptor<PShaderPassParameterLocationTypes>()}) {
        if (!type->membersRegistered()) type->registerMembers();
    }
}

}  // namespace Zodiv::PRendering
