#pragma once
// Every area together: the one call that puts their command rows into the index. A program that runs
// commands (the JNI library, the tests, the tools) calls it before its first command; calling it again
// does nothing.

void register_areas();
