#include "TAcrTreeManager.h"

#include "ActorThread.h"

TAcrTreeManager::TAcrTreeManager() : m_collision(new CCharaCollisionThread(this)) {}

TAcrTreeManager::~TAcrTreeManager() {
    if (m_collision != nullptr) m_collision->Stop();
    delete m_collision;
}

int32_t TAcrTreeManager::Init() {
    return vor::TASK_RUNNING;
}

int32_t TAcrTreeManager::Update() {
    if (m_collision != nullptr) m_collision->Start();
    if (m_collision != nullptr) m_collision->Wait();
    PostEvent(0);
    return vor::TASK_RUNNING;
}

int32_t TAcrTreeManager::OnEvent(vor::TaskEventCode) {
    return vor::TASK_RUNNING;
}

void TAcrTreeManager::CollideCharaToChara() {}
