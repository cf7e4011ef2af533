/*
 * Forwards speed requests to one installed function pointer; a later install replaces the earlier,
 * and null uninstalls it.
 */
#include "GameSpeedRequest.h"

namespace {

GameSpeedChanger s_gameSpeedChanger = nullptr;

}  // namespace

void SetGameSpeedChanger(GameSpeedChanger changer) {
    s_gameSpeedChanger = changer;
}

bool RequestGameSpeedChange(float speed, float seconds, bool optional) {
    return s_gameSpeedChanger != nullptr && s_gameSpeedChanger(speed, seconds, optional);
}
