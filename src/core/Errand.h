#pragma once
// What work the user waits for (BusyWork::run) is for. Taken before the wait and asked once it has
// ended: its result goes into the document only while it is still wanted. It is not when another
// document was begun meanwhile (New, Open, Revert), when a newer errand of the same kind was taken
// meanwhile (a preview asked for again before the last one was ready), or when what its taker
// adds says so (the dialog it was for was closed). A result not wanted leaves a log line.
//
// GUI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class Errand {
public:
    // `kind`: errands of one kind replace each other (nullptr: none does). `during` and `dropped`
    // complete the log line of a result not wanted: "Another document was begun " + during + "; "
    // + dropped, as in "while x.png was read" and "the picture is not used".
    Errand(const char* kind, std::string during, std::string dropped);

    // The result is not wanted either once `ended` returns true; `why` begins the log line.
    Errand& unless(std::function<bool()> ended, std::string why);

    // Whether the result may still be used; logs why not.
    bool stillWanted() const;

private:
    std::string mKind;
    std::uint64_t mSerial = 0;
    std::uint64_t mDocument = 0;
    std::string mDuring, mDropped;
    std::vector<std::pair<std::function<bool()>, std::string>> mEnds;
};
