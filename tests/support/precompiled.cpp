// The translation unit that compiles the tests' precompiled header (the
// headers every test program includes); it holds no code of its own.
