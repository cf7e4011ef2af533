#include "d3d11/D3D11Gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::d3d11::gl {

#define ZODIV_GL_DEFINE(type, name) type name = nullptr;
ZODIV_GL_FUNCTIONS(ZODIV_GL_DEFINE)
#undef ZODIV_GL_DEFINE

struct Context {
    EGLContext egl = EGL_NO_CONTEXT;
    std::recursive_mutex lock;
    int depth = 0;
};

namespace {

struct Display {
    std::mutex lock;
    bool tried = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    bool loaded = false;
    Limits limits;
};

Display& TheDisplay() {
    static Display display;
    return display;
}

// Mesa's driver would be unloaded before the leak report, leaving its own
// allocations without a module to name; keeping it loaded lets the report
// attribute them (and the suppressions below skip them).
int KeepDriverLoaded(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr) {
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}

// The software rasteriser allocates a frame's vertex and scene storage on the
// thread that draws and frees it when the frame is done. With the C library's
// default thresholds that thread's heap went back to the system after every
// frame and was faulted in again page by page on the next, which took most of
// the time of a 10,000-instance draw. Heaps keep up to 64 MB at their top,
// and blocks under 32 MB come from them instead of mappings of their own.
void KeepRenderingHeaps() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void APIENTRY ReportGlMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void*) {
    if (type == GL_DEBUG_TYPE_ERROR) std::fprintf(stderr, "d3d11 (GL): %s\n", message);
}

bool LoadEntryPoints() {
    bool complete = true;
#define ZODIV_GL_LOAD(type, name)                                                       \
    name = reinterpret_cast<type>(eglGetProcAddress("gl" #name));                       \
    if (name == nullptr) {                                                              \
        std::fprintf(stderr, "d3d11: the GL driver lacks gl%s\n", #name);               \
        complete = false;                                                               \
    }
    ZODIV_GL_FUNCTIONS(ZODIV_GL_LOAD)
#undef ZODIV_GL_LOAD
    return complete;
}

void ReadLimits(Limits& limits) {
    GetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &limits.uniformBufferOffsetAlignment);
    GetIntegerv(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, &limits.storageBufferOffsetAlignment);
    GetIntegerv(GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT, &limits.textureBufferOffsetAlignment);
    GetIntegerv(GL_MAX_SAMPLES, &limits.maxSamples);
    GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &limits.maxTextureUnits);
    GetIntegerv(GL_MAX_IMAGE_UNITS, &limits.maxImageUnits);
    GetIntegerv(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, &limits.maxStorageBindings);
    GetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &limits.maxUniformBindings);
    GLint count = 0;
    GetIntegerv(GL_NUM_EXTENSIONS, &count);
    auto getStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(eglGetProcAddress("glGetStringi"));
    for (GLint i = 0; getStringi != nullptr && i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (std::strcmp(name, "GL_ARB_texture_filter_anisotropic") == 0 ||
            std::strcmp(name, "GL_EXT_texture_filter_anisotropic") == 0) {
            limits.anisotropy = true;
        }
        if (std::strcmp(name, "GL_ARB_polygon_offset_clamp") == 0) limits.polygonOffsetClamp = true;
    }
}

// Direct3D's conventions, set once per context: clip depth 0..1 with the
// origin at the top left (so memory row 0 is the top row, as in Direct3D),
// the first vertex provoking, strips cut at the all-ones index, seamless
// cube maps and sRGB encoding on sRGB targets.
void SetDirect3DConventions() {
    ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    Enable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    Enable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    Enable(GL_FRAMEBUFFER_SRGB);
    PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    PixelStorei(GL_PACK_ALIGNMENT, 1);
    if (std::getenv("ZODIV_GL_DEBUG") != nullptr) {
        Enable(GL_DEBUG_OUTPUT);
        Enable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        DebugMessageCallback(ReportGlMessage, nullptr);
    }
}

}  // namespace

Context* CreateContext() {
    Display& d = TheDisplay();
    std::lock_guard<std::mutex> guard(d.lock);
    if (!d.tried) {
        d.tried = true;
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay != nullptr) {
            d.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
        EGLint major = 0, minor = 0;
        if (d.display == EGL_NO_DISPLAY || !eglInitialize(d.display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) {
            std::fprintf(stderr, "d3d11: no EGL display (Mesa's surfaceless platform is needed)\n");
            d.display = EGL_NO_DISPLAY;
        } else {
            dl_iterate_phdr(KeepDriverLoaded, nullptr);
            KeepRenderingHeaps();
        }
    }
    if (d.display == EGL_NO_DISPLAY) return nullptr;

    // Releasing the context between calls must not flush its work.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_RELEASE_BEHAVIOR_KHR,
                                 EGL_CONTEXT_RELEASE_BEHAVIOR_NONE_KHR,
                                 EGL_NONE};
    EGLContext egl = eglCreateContext(d.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (egl == EGL_NO_CONTEXT) {
        std::fprintf(stderr, "d3d11: no OpenGL 4.5 core context (EGL error 0x%x)\n", eglGetError());
        return nullptr;
    }
    auto* context = new Context;
    context->egl = egl;
    {
        Hold hold(context);
        if (!d.loaded) {
            d.loaded = LoadEntryPoints();
            if (d.loaded) ReadLimits(d.limits);
        }
        if (d.loaded) SetDirect3DConventions();
    }
    if (!d.loaded) {
        DestroyContext(context);
        return nullptr;
    }
    return context;
}

void DestroyContext(Context* context) {
    if (context == nullptr) return;
    eglDestroyContext(TheDisplay().display, context->egl);
    delete context;
}

const Limits& GetLimits() {
    return TheDisplay().limits;
}

Hold::Hold(Context* context) : m_context(context), m_previous(nullptr), m_outermost(false) {
    context->lock.lock();
    if (context->depth++ == 0) {
        m_outermost = true;
        m_previous = eglGetCurrentContext();
        if (m_previous != context->egl) {
            eglMakeCurrent(TheDisplay().display, EGL_NO_SURFACE, EGL_NO_SURFACE, context->egl);
        }
    }
}

Hold::~Hold() {
    if (--m_context->depth == 0 && m_previous != m_context->egl) {
        eglMakeCurrent(TheDisplay().display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(m_previous));
    }
    m_context->lock.unlock();
}

}  // namespace platform::d3d11::gl
