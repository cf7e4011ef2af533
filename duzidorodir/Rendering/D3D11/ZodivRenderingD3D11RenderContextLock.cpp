/*
 * Serialises use of the render context through one process-wide mutex, held from a lock object's
 * construction.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"

#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "ZodivThread.h"

namespace Zodiv {

PMutex& PRenderContextLock::GetMutex() {
    static PMutex mutex;
    return mutex;
}

PRenderContextLock::PRenderContextLock() : m_mutex(&GetMutex()) {
    m_mutex->lock();
    // A count of 1 marks the outermost lock. If the render interface does not exist yet, it is
    // built here with the mutex already held.
    if (m_mutex->getLockCount() == 1) PRendering::PRenderInterface::GetInstance();
}

PRenderContextLock::~PRenderContextLock() {
    if (m_mutex->getLockCount() == 1) PRendering::PRenderInterface::GetInstance();
    m_mutex->unlock();
}

void PRenderContextLock::release() {
    m_mutex->unlock();
}

PResult PRenderContextLock::Initialize() {
    return GetMutex().initialise();
}

void PRenderContextLock::Terminate() {
    GetMutex().destroy();
}

}  // namespace Zodiv
