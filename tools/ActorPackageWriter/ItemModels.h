#pragma once
// The field items' sample models: one package per model name of the item
// kinds, each with one model cluster (a small box in the item's colour)
// under that name, as the item control registers them from the file-name
// group "Item".
#include <vector>

#include "ActorPackageWriter.h"

// The model names the item kinds use, each once.
const std::vector<const char*>& SampleItemModelNames();
// The package of a model name (written while the engine runs); empty for a
// name not among them.
ActorPackageSource MakeSampleItemModel(const char* name);
