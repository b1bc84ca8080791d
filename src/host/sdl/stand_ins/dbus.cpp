// A stand-in for libdbus-1.so.3 with no functions at all: SDL, which looks its functions up by
// name, finds none and goes without D-Bus.
