/*
 * Puts the class registry into the state that the Direct3D 11 tests rely on, and finds objects in
 * a loaded cluster. StartUp runs one fixed sequence: basic types and serialization first, then
 * texture formats, the neutral base classes, the Direct3D 11 classes, and last the images of the
 * cluster header classes. The sequence runs at most once per process, so any number of tests may
 * call it. FirstOf depends on the descriptors this sequence sets up, because it recognises a list
 * by comparing descriptor pointers.
 */
#pragma once
// What the back-end suites need of engine start-up: basic types, the cluster
// machinery, the texture formats registered and the resource classes with
// their Direct3D 11 registration completed.
#include "Geometry/Base/ZodivGeometryDataBlockBase.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Rendering/Base/ZodivRenderingBufferBase.h"
#include "Rendering/Base/ZodivRenderingSamplerStateBase.h"
#include "Rendering/Base/ZodivRenderingShaderParameterLocation.h"
#include "Rendering/Base/ZodivRenderingShaderPassStateBase.h"
#include "Rendering/Base/ZodivRenderingTextureBase.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Classes.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderStates.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationClusterFormat.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "ZodivClassDescriptor.h"

namespace backendtest {

// Cheap to call again: the work hangs on a function-local static, which C++ initialises once even
// if several threads arrive together. As the function is inline, all test sources that include
// this header share that one static.
inline void StartUp() {
    using namespace Zodiv;
    using namespace Zodiv::PRendering;
    static const bool s_done = [] {
        RegisterBasicTypes();
        // Static so that the object outlives the lambda and stays alive until the process exits.
        static PSerialization::PUtilitySerialization s_serialization;
        s_serialization.initialize();
        PType::registerType(GetTypeDescriptor<PBase>());
        GetTypeDescriptor<PBase>()->completeRegistration();
        PType::registerType(GetTypeDescriptor<PTextureFormatBase>());
        PTextureFormat::Find(nullptr);  // the records live beside this lookup
        PTextureFormatBase::RegisterFormats();
        // Neutral halves first, then the Direct3D 11 halves in start-up order, then the final classes.
        for (PClassDescriptor* c :
             {GetTypeDescriptor<PTextureCommonBase>(), GetTypeDescriptor<PTexture2DBase>(),
              GetTypeDescriptor<PTexture3DBase>(), GetTypeDescriptor<PTextureCubeMapBase>(),
              GetTypeDescriptor<PRenderTargetBase>(), GetTypeDescriptor<PConstantBufferBase>(),
              GetTypeDescriptor<PStructuredBufferBase>(), GetTypeDescriptor<PIndirectArgsBufferBase>(),
              GetTypeDescriptor<PSamplerStateBase>(), GetTypeDescriptor<PShaderPassStateBase>(),
              GetTypeDescriptor<PGeometry::PDataBlockBase>(), GetTypeDescriptor<PGeometry::PIndexDataBlockBase>(),
              GetTypeDescriptor<PGeometry::PVertexStream>()}) {
            c->registerMembers();
        }
        // The descriptor for render data types is registered before the individual types are
        // created from it on the next line.
        PType::registerType(PGeometry::GetRenderDataTypeDescriptor());
        PGeometry::RegisterRenderDataTypes();
        RegisterShaderParameterLocationClasses();
        RegisterD3D11Classes();
        for (PClassDescriptor* c :
             {GetTypeDescriptor<PTexture2D>(), GetTypeDescriptor<PTexture3D>(), GetTypeDescriptor<PTextureCubeMap>(),
              GetTypeDescriptor<PRenderTarget>(), GetTypeDescriptor<PConstantBuffer>(),
              GetTypeDescriptor<PStructuredBuffer>(), GetTypeDescriptor<PIndirectArgsBuffer>(),
              GetTypeDescriptor<PSamplerState>(), GetTypeDescriptor<PShaderPass>(),
              GetTypeDescriptor<PShaderVertexProgram>(), GetTypeDescriptor<PShaderFragmentProgram>(),
              GetTypeDescriptor<PShaderGeometryProgram>(), GetTypeDescriptor<PShaderComputeProgram>(),
              GetTypeDescriptor<PGeometry::PDataBlock>(), GetTypeDescriptor<PGeometry::PIndexDataBlock>()}) {
            // Runs after RegisterD3D11Classes and after the base classes above have registered
            // their members, so keep this loop below both.
            c->registerMembers();
        }
        RegisterCaptureBufferClasses();
        for (PClassDescriptor* c :
             {GetTypeDescriptor<PSerialization::PBinary::PClusterHeaderBase>(),
              GetTypeDescriptor<PSerialization::PBinary::PClusterHeaderD3D11>(),
              GetTypeDescriptor<PSerialization::PBinary::PClusterHeader>(),
              GetTypeDescriptor<PSerialization::PBinary::PInternal::PInstanceListHeader>()}) {
            // Comes last, once the registrations above are complete.
            c->ensureImagesBuilt();
        }
        return true;
    }();
    (void)s_done;
}

// The first object of a list of exactly T's class, and the list's count.
template <class T>
T* FirstOf(Zodiv::PCluster& cluster, uint32_t* count = nullptr) {
    // Walks the lists in cluster order and stops at the first match. The descriptor pointers must
    // be equal, so a list of a class derived from T is passed over. With no match the result is
    // null.
    for (Zodiv::PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        if (list->m_classDescriptor == Zodiv::GetTypeDescriptor<T>()) {
            // Written on a match and nowhere else: a caller that passes a counter must initialise
            // it, or check the returned pointer first.
            if (count) *count = list->m_count;
            return static_cast<T*>(list->m_firstObject);
        }
    }
    return nullptr;
}

}  // namespace backendtest
