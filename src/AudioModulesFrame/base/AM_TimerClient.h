#pragma once

// Something the editor's tick calls once per tick (preset lists, the preset database, the archive
// receiver). [GUI thread]
class AM_TimerClient {
public:
    // False asks to be removed; the client is then not called again.
    virtual bool onTimer() = 0;
    // Whether the next call would find nothing to do, but for a look that may wait a few ticks (another
    // process's change): the editor then leaves out a tick that has nothing else to do.
    virtual bool isQuiet() const { return false; }

protected:
    ~AM_TimerClient() = default;
};
