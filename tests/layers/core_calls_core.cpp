// Code of the lowest layer that uses only its own layer: builds and links
// against that layer's library alone. It shows that the two programs beside it
// fail for the reason they were written for.
#include "core/visible_text.h"

int main() { return kesta::visibleLine("kesta").empty() ? 1 : 0; }
