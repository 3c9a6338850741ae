#pragma once

// Plain C functions the plug-in library exports besides its host entry points: the module hooks that
// VST3 hosts call after loading and before unloading the library, and small services for the product's
// installer, which loads the library to ask where it may write. Paths and texts are UTF-8.

// Called by a host after loading the library; the library finds its own file through the dynamic loader
// (dladdr), so there is no module handle to keep. Always true; may be called any number of times.
// [GUI thread]
extern "C" __attribute__((visibility("default"))) bool InitDll();
// Called before unloading; always true, also without InitDll. [GUI thread]
extern "C" __attribute__((visibility("default"))) bool ExitDll();
// Nothing to do after an install. [GUI thread]
extern "C" __attribute__((visibility("default"))) void postInstall();
// True when this process may create entries in the nearest existing folder of `path` (the path itself when
// it is a folder). False for null. [any thread]
extern "C" __attribute__((visibility("default"))) bool checkWritePermissions(const char* path);
// The end target of the symbolic link at `path`, or an empty text. The text lives in a buffer shared by all
// callers until the next call. [one thread] Not reentrant.
extern "C" __attribute__((visibility("default"))) const char* resolveShortcut(const char* path);
// Write "HELLO WORLD!", respectively "Log: " and the text, to the debug log, so that an installer can see
// that the library loads and logs. [any thread]
extern "C" __attribute__((visibility("default"))) void Function1();
extern "C" __attribute__((visibility("default"))) void Function2(const char* text);
