#pragma once
// What work the user waits for (BusyWork::run) is for, and the one way to its result: the work is
// run through its errand, which says once the wait has ended whether the result may go into the
// document. It may not when another document was begun meanwhile (New, Open, Revert), when a
// newer errand of the same kind was taken meanwhile (a preview asked for again before the last one
// was ready), when what its taker adds says so (the dialog it was for was closed), or once the
// process is ending (BusyWork::stopping). A result not wanted leaves a log line, and its caller
// acts on nothing the work was for: it never looks at the document to guess what happened.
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

    // Runs `work` while the user waits (BusyWork::run); true when its result may be used now,
    // false (logged) when it is to be dropped.
    [[nodiscard]] bool run(const std::function<void()>& work) const;

    // Runs `step` on its turn after the work under way (BusyWork::whenDone, of `kind`), only when
    // the errand is still wanted then.
    void whenDone(const char* kind, std::function<void()> step) const;

private:
    // Whether the result may still be used; logs why not.
    bool stillWanted() const;

    std::string mKind;
    std::uint64_t mSerial = 0;
    std::uint64_t mDocument = 0;
    std::string mDuring, mDropped;
    std::vector<std::pair<std::function<bool()>, std::string>> mEnds;
};
