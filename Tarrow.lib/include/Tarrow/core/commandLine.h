// Turning one command-line text into the argc/argv pair a program's main expects.
#pragma once

namespace Tarrow {

/** The signature of a program's entry: argc, then argc argument texts followed by a null entry. */
using MainFunction = int (*)(int argc, char** argv);

/**
 Splits a writable, zero-terminated text in place into arguments separated by white space.
 An argument that begins with a double quote runs to the next double quote (the quotes are
 dropped); there is no escape character. With a non-null argv, stores the start of each
 argument, terminates each in place and stores a null entry after the last; with a null argv
 changes nothing and only counts. Returns the number of arguments.
*/
int splitCommandLine(char* text, char** argv);

/**
 Copies commandLine, splits it with splitCommandLine and calls entry(argc, argv); the copy and
 the array are freed when entry returns, so entry must not keep pointers into them. Returns
 entry's result, or 0 (after a message on standard error) when memory cannot be had.
*/
int commandLineMain(const char* commandLine, MainFunction entry);

/** The same, for the command line the process was started with. */
int commandLineMain(MainFunction entry);

} // namespace Tarrow
