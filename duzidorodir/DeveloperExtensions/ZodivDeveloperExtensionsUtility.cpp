/*
 * Constructs the utility by passing the name "DeveloperExtensions" to its PUtility base.
 */
#include "DeveloperExtensions/ZodivDeveloperExtensionsUtility.h"

namespace Zodiv::PDeveloperExtensions {

PUtilityDeveloperExtensions::PUtilityDeveloperExtensions() : PUtility("DeveloperExtensions") {}

}  // namespace Zodiv::PDeveloperExtensions
