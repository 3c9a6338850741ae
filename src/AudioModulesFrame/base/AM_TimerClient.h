#pragma once

// Something the editor's tick calls once per tick (preset lists, the preset database, the archive
// receiver). [GUI thread]
class AM_TimerClient {
public:
    // False asks to be removed; the client is then not called again.
    virtual bool onTimer() = 0;

protected:
    ~AM_TimerClient() = default;
};
