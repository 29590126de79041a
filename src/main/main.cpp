#include "main/runtime.h"

int main() { return quillbox::run_program(); }
