// The executable. Until the application shell exists it only brings up and
// takes down what the engine has so far.
#include "ZodivPrint.h"

int main(int, char**) {
    Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "Kazerin Q5: Tumult - engine core up\n");
    Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "Kazerin Q5: Tumult - engine core down\n");
    return 0;
}
