// A library that a module needs and that is not where the dynamic loader
// looks (the module is linked without a search path to it): it stands for
// one of FFmpeg's libraries removed from a system.
int AbsentLibraryAnswer() { return 42; }
