// Compiles nothing: the target it belongs to owns the test executables' precompiled header.
