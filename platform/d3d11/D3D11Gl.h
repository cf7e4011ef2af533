/*
 * Gives the Direct3D code a table of GL functions and a scoped way to run them on the right
 * context. CreateContext comes first: its first success fills the function pointers and the
 * limits, which all contexts then share. After that, code opens a Hold on its context, calls
 * through the pointers, and lets the Hold end. The pointers act on whatever context is current on
 * the thread, so a call outside a Hold reaches the wrong context or none. DestroyContext comes
 * last, once no Hold on the context remains.
 */
#pragma once
// The OpenGL 4.5 core side of the stand-in: one process-wide EGL display
// (Mesa, surfaceless), one context per device, and the GL entry points,
// loaded through the context's GetProcAddress. A context is current on one
// thread at a time: GlHold makes it current for the span of one call and
// gives it back, so that whichever thread holds the device next can take it.
#include <GL/glcorearb.h>

#include <mutex>

namespace platform::d3d11::gl {

// The single list of GL functions in use, expanded with a different X each time: here to declare
// the pointers, in D3D11Gl.cpp to define them as null and then to load them. Adding a function
// takes one line. The second argument must be the exact GL name without its gl prefix, because the
// loader puts the prefix back: Enable is looked up as glEnable. Every entry is mandatory; if the
// driver returns null for one, its name is printed and CreateContext fails, so an optional
// extension function does not belong in this list.
#define ZODIV_GL_FUNCTIONS(X)                                                                                         \
    X(PFNGLGETERRORPROC, GetError)                                                                                    \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                                              \
    X(PFNGLGETSTRINGPROC, GetString)                                                                                  \
    X(PFNGLENABLEPROC, Enable)                                                                                        \
    X(PFNGLDISABLEPROC, Disable)                                                                                      \
    X(PFNGLENABLEIPROC, Enablei)                                                                                      \
    X(PFNGLDISABLEIPROC, Disablei)                                                                                    \
    X(PFNGLFINISHPROC, Finish)                                                                                        \
    X(PFNGLFLUSHPROC, Flush)                                                                                          \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                                              \
    X(PFNGLCLIPCONTROLPROC, ClipControl)                                                                              \
    X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex)                                                                      \
    X(PFNGLDEBUGMESSAGECALLBACKPROC, DebugMessageCallback)                                                            \
    X(PFNGLCREATEBUFFERSPROC, CreateBuffers)                                                                          \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                                          \
    X(PFNGLNAMEDBUFFERDATAPROC, NamedBufferData)                                                                      \
    X(PFNGLNAMEDBUFFERSUBDATAPROC, NamedBufferSubData)                                                                \
    X(PFNGLGETNAMEDBUFFERSUBDATAPROC, GetNamedBufferSubData)                                                          \
    X(PFNGLCOPYNAMEDBUFFERSUBDATAPROC, CopyNamedBufferSubData)                                                        \
    X(PFNGLCLEARNAMEDBUFFERSUBDATAPROC, ClearNamedBufferSubData)                                                      \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                                                \
    X(PFNGLBINDBUFFERRANGEPROC, BindBufferRange)                                                                      \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                                                                        \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                                              \
    X(PFNGLCREATETEXTURESPROC, CreateTextures)                                                                        \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                                        \
    X(PFNGLTEXTURESTORAGE2DPROC, TextureStorage2D)                                                                    \
    X(PFNGLTEXTURESTORAGE3DPROC, TextureStorage3D)                                                                    \
    X(PFNGLTEXTURESTORAGE2DMULTISAMPLEPROC, TextureStorage2DMultisample)                                              \
    X(PFNGLTEXTURESTORAGE3DMULTISAMPLEPROC, TextureStorage3DMultisample)                                              \
    X(PFNGLTEXTURESUBIMAGE2DPROC, TextureSubImage2D)                                                                  \
    X(PFNGLTEXTURESUBIMAGE3DPROC, TextureSubImage3D)                                                                  \
    X(PFNGLCOMPRESSEDTEXTURESUBIMAGE2DPROC, CompressedTextureSubImage2D)                                              \
    X(PFNGLCOMPRESSEDTEXTURESUBIMAGE3DPROC, CompressedTextureSubImage3D)                                              \
    X(PFNGLGETTEXTURESUBIMAGEPROC, GetTextureSubImage)                                                                \
    X(PFNGLGETCOMPRESSEDTEXTURESUBIMAGEPROC, GetCompressedTextureSubImage)                                            \
    X(PFNGLTEXTUREVIEWPROC, TextureView)                                                                              \
    X(PFNGLTEXTUREPARAMETERIPROC, TextureParameteri)                                                                  \
    X(PFNGLTEXTUREBUFFERRANGEPROC, TextureBufferRange)                                                                \
    X(PFNGLCOPYIMAGESUBDATAPROC, CopyImageSubData)                                                                    \
    X(PFNGLCLEARTEXSUBIMAGEPROC, ClearTexSubImage)                                                                    \
    X(PFNGLBINDTEXTUREUNITPROC, BindTextureUnit)                                                                      \
    X(PFNGLBINDIMAGETEXTUREPROC, BindImageTexture)                                                                    \
    X(PFNGLCREATESAMPLERSPROC, CreateSamplers)                                                                        \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                                                        \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                                                  \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                                                                  \
    X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)                                                                \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                                                              \
    X(PFNGLCREATEFRAMEBUFFERSPROC, CreateFramebuffers)                                                                \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                                \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                                      \
    X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, NamedFramebufferTexture)                                                      \
    X(PFNGLNAMEDFRAMEBUFFERTEXTURELAYERPROC, NamedFramebufferTextureLayer)                                            \
    X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERSPROC, NamedFramebufferDrawBuffers)                                              \
    X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERPROC, NamedFramebufferDrawBuffer)                                                \
    X(PFNGLNAMEDFRAMEBUFFERREADBUFFERPROC, NamedFramebufferReadBuffer)                                                \
    X(PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC, CheckNamedFramebufferStatus)                                              \
    X(PFNGLCLEARNAMEDFRAMEBUFFERFVPROC, ClearNamedFramebufferfv)                                                      \
    X(PFNGLCLEARNAMEDFRAMEBUFFERIVPROC, ClearNamedFramebufferiv)                                                      \
    X(PFNGLCLEARNAMEDFRAMEBUFFERUIVPROC, ClearNamedFramebufferuiv)                                                    \
    X(PFNGLCLEARNAMEDFRAMEBUFFERFIPROC, ClearNamedFramebufferfi)                                                      \
    X(PFNGLBLITNAMEDFRAMEBUFFERPROC, BlitNamedFramebuffer)                                                            \
    X(PFNGLCREATESHADERPROGRAMVPROC, CreateShaderProgramv)                                                            \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                                          \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                                            \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                                                  \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                                                \
    X(PFNGLCREATEPROGRAMPIPELINESPROC, CreateProgramPipelines)                                                        \
    X(PFNGLDELETEPROGRAMPIPELINESPROC, DeleteProgramPipelines)                                                        \
    X(PFNGLBINDPROGRAMPIPELINEPROC, BindProgramPipeline)                                                              \
    X(PFNGLUSEPROGRAMSTAGESPROC, UseProgramStages)                                                                    \
    X(PFNGLCREATEVERTEXARRAYSPROC, CreateVertexArrays)                                                                \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                                                \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                                      \
    X(PFNGLENABLEVERTEXARRAYATTRIBPROC, EnableVertexArrayAttrib)                                                      \
    X(PFNGLVERTEXARRAYATTRIBFORMATPROC, VertexArrayAttribFormat)                                                      \
    X(PFNGLVERTEXARRAYATTRIBIFORMATPROC, VertexArrayAttribIFormat)                                                    \
    X(PFNGLVERTEXARRAYATTRIBBINDINGPROC, VertexArrayAttribBinding)                                                    \
    X(PFNGLVERTEXARRAYBINDINGDIVISORPROC, VertexArrayBindingDivisor)                                                  \
    X(PFNGLVERTEXARRAYVERTEXBUFFERPROC, VertexArrayVertexBuffer)                                                      \
    X(PFNGLVERTEXARRAYELEMENTBUFFERPROC, VertexArrayElementBuffer)                                                    \
    X(PFNGLDRAWARRAYSINSTANCEDBASEINSTANCEPROC, DrawArraysInstancedBaseInstance)                                      \
    X(PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXBASEINSTANCEPROC, DrawElementsInstancedBaseVertexBaseInstance)              \
    X(PFNGLDRAWARRAYSINDIRECTPROC, DrawArraysIndirect)                                                                \
    X(PFNGLDRAWELEMENTSINDIRECTPROC, DrawElementsIndirect)                                                            \
    X(PFNGLDISPATCHCOMPUTEPROC, DispatchCompute)                                                                      \
    X(PFNGLMEMORYBARRIERPROC, MemoryBarrier)                                                                          \
    X(PFNGLVIEWPORTINDEXEDFPROC, ViewportIndexedf)                                                                    \
    X(PFNGLDEPTHRANGEINDEXEDPROC, DepthRangeIndexed)                                                                  \
    X(PFNGLSCISSORINDEXEDPROC, ScissorIndexed)                                                                        \
    X(PFNGLPOLYGONMODEPROC, PolygonMode)                                                                              \
    X(PFNGLCULLFACEPROC, CullFace)                                                                                    \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                                                  \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                                                          \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                                                  \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                                                  \
    X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate)                                                              \
    X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate)                                                                  \
    X(PFNGLSTENCILMASKPROC, StencilMask)                                                                              \
    X(PFNGLCOLORMASKIPROC, ColorMaski)                                                                                \
    X(PFNGLBLENDFUNCSEPARATEIPROC, BlendFuncSeparatei)                                                                \
    X(PFNGLBLENDEQUATIONSEPARATEIPROC, BlendEquationSeparatei)                                                        \
    X(PFNGLBLENDCOLORPROC, BlendColor)                                                                                \
    X(PFNGLSAMPLEMASKIPROC, SampleMaski)

// Turns X(PFNGLENABLEPROC, Enable) into extern PFNGLENABLEPROC Enable; so that callers write
// gl::Enable(...). The pointers are plain globals in this namespace and stay null until the first
// CreateContext gets as far as loading them.
#define ZODIV_GL_DECLARE(type, name) extern type name;
ZODIV_GL_FUNCTIONS(ZODIV_GL_DECLARE)
#undef ZODIV_GL_DECLARE

// One GL context. Null when the display or the context could not be made.
struct Context;
// Opens the EGL display on the first call only; if that fails, every later call returns null
// without trying again. A failed load of the entry points, by contrast, is tried again with the
// next context. The new context is made current through a Hold just long enough to load what is
// still needed and to set Direct3D's conventions, such as clip depth 0 to 1, so it is no longer
// current on return. The caller owns the result and gives it to DestroyContext.
Context* CreateContext();
// Accepts null. No Hold on the context may still be alive, since a Hold's destructor uses the lock
// and the depth counter that are deleted here. CreateContext closes its own Hold before calling
// this on its failure path for the same reason.
void DestroyContext(Context* context);

// Limits and extensions of the driver, read once.
struct Limits {
    // The initial values here stand until the first context has loaded its entry points; the
    // driver's answers then replace them. A uniform buffer range must start at a multiple of this
    // alignment: with 256, offset 512 can be bound and offset 300 is a GL error.
    GLint uniformBufferOffsetAlignment = 256;
    // The same rule for shader storage ranges; drivers may report a different number, so the two
    // are not interchangeable.
    GLint storageBufferOffsetAlignment = 256;
    // Applies to the offset given to TextureBufferRange when a texture views part of a buffer.
    GLint textureBufferOffsetAlignment = 256;
    // The highest sample count the driver supports; asking for multisample storage above it is an
    // error.
    GLint maxSamples = 4;
    // Counts the units of all shader stages together, not per stage; with 32, the valid units are
    // 0 to 31.
    GLint maxTextureUnits = 32;
    // Image units are numbered apart from texture units, so image unit 0 and texture unit 0 can be
    // in use at once.
    GLint maxImageUnits = 8;
    // Upper bound for the binding index, so 8 allows indices 0 to 7.
    GLint maxStorageBindings = 8;
    GLint maxUniformBindings = 36;
    // Set when either the ARB or the EXT form of the extension is listed; both use the same enum
    // values, so callers need not tell them apart.
    bool anisotropy = false;
    // Only records that the driver lists GL_ARB_polygon_offset_clamp. The function list above has
    // plain PolygonOffset and no clamping variant.
    bool polygonOffsetClamp = false;
};
// Returns a reference to process-wide data without taking a lock. It is written once, during the
// first CreateContext that loads all entry points, so read it after a context has been created.
const Limits& GetLimits();

// Holds a context current on this thread for the span of one call. Calls
// nest; the outermost one restores what was current before it.
class Hold {
public:
    // The context must not be null. Takes its recursive lock first, so another thread waits here
    // until the current holder is done, while the same thread may enter again. Only when the depth
    // goes from 0 to 1 is the current context remembered and, if it differs, replaced; a nested
    // Hold just raises the depth to 2 and skips the EGL calls.
    explicit Hold(Context* context);
    // Lowers the depth and, when it reaches 0, puts the remembered context back, or none if none
    // was current. The switch happens before the unlock: a context can be current on one thread
    // only, so a waiting thread must not get the lock while this one still has it current.
    ~Hold();
    // A copy would lower the depth and release the lock a second time for a single acquisition.
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    // Not owned; it has to outlive this Hold.
    Context* m_context;
    // The EGL context that was current before, kept as void* so that this header does not need the
    // EGL headers. It is filled only in the outermost Hold and stays null in nested ones. Holds
    // must therefore end in reverse order, as local variables do; otherwise a nested one would
    // reach depth 0 and restore null.
    void* m_previous;
    bool m_outermost;
};

}  // namespace platform::d3d11::gl
