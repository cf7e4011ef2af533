// The executable. Until the application shell exists it only starts the
// engine, says what started, and takes the engine down again.
#include "Engine/ZodivEngine.h"
#include "ZodivPrint.h"
#include "ZodivUtility.h"

int main(int, char**) {
    using namespace Zodiv;
    const PResult result = InitializeEngine();
    if (result != PE_NOERR) {
        PrintTTY(PTTY_MESSAGE, "Kazerin Q5: Tumult - engine start-up failed: %s\n", GetResultText(result));
        return 1;
    }
    PrintTTY(PTTY_MESSAGE, "Kazerin Q5: Tumult - engine up, modules:");
    for (const PUtility* module = PUtility::GetFirst(); module != nullptr; module = module->getNext()) {
        PrintTTY(PTTY_MESSAGE, " %s", module->getName());
    }
    PrintTTY(PTTY_MESSAGE, "\n");
    TerminateEngine();
    PrintTTY(PTTY_MESSAGE, "Kazerin Q5: Tumult - engine down\n");
    return 0;
}
