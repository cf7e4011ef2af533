#pragma once
// The logic components (controller, action, state) and the remaining
// components an entity owns (action effect, strategy, weapon render), with
// the base answers their owners rely on. Each kind's own behaviour comes
// with its own class.
#include <cstdint>

#include "TAcrAcnEffect.h"
#include "TAcrAction.h"
#include "TAcrCore.h"
#include "TAcrCtrl.h"
#include "TAcrCharaState.h"
#include "TAcrEnemyState.h"
#include "TAcrPlayerState.h"
#include "TAcrState.h"
#include "TAcrStrategy.h"
#include "WeaponRender.h"
