#pragma once
// The two static tables, in their fixed order. Only the lookups use them.
#include "ScriptVariables.h"

extern VariableEntry g_scriptVariables[SCRIPT_VARIABLE_COUNT + 1];
extern VariableEntry g_predicateConstants[PREDICATE_CONSTANT_COUNT + 1];
