// The temporary files being written, so that an end that cuts a write short
// (a fatal signal, a lost display) removes them and leaves none behind.
//
// A writer creates its temporary file here, is told a slot, and hands the
// slot back once the file is in place or gone. The names are kept in plain
// storage that a signal handler may read.
#pragma once

// Creates name exclusively (O_CREAT | O_EXCL with the given flags, mode 0666
// less the umask) and marks it unfinished. Signals are held off between the
// two, so that no fatal end falls between the file's creation and its
// mark. Gives the descriptor and sets slot, or gives -1 with errno set.
int CreateUnfinishedFile(const char* name, int flags, int& slot);

// The file of the slot is in place under its final name, or removed: a
// fatal end leaves it alone from now on. -1 is no slot.
void MarkFinished(int& slot);

// Removes every file still marked unfinished. Async-signal-safe; what it
// removes stays marked (the process is ending).
void RemoveUnfinishedFiles();
