#pragma once
// Puts the whole option block into effect: sound volumes, text language and
// key guide (with the script variables that mirror them), key assignments.
void ApplyOptionSettings();
