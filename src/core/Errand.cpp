/*
 * Decides whether the result of long work may still be used. An errand notes the document count
 * and its own serial when it is made, and stillWanted() compares both with the present values once
 * the work is over. The first reason found is the one logged.
 */
#include "core/Errand.h"

#include "core/PreparedPicture.h"
#include "foundation/BusyWork.h"
#include "foundation/Loggin.h"

#include <map>

namespace {

// The last errand taken of each kind.
std::uint64_t& latestOf(const std::string& kind) {
    static std::map<std::string, std::uint64_t> latest;
    return latest[kind];
}

}  // namespace

Errand::Errand(const char* kind, std::string during, std::string dropped)
    : mKind(kind ? kind : ""),
      mDocument(PreparedPictures::documentsBegun()),
      mDuring(std::move(during)),
      mDropped(std::move(dropped)) {
    // Two errands of one kind get 1 and 2; the first then finds 2 as the latest and is dropped.
    // Without a kind the serial is not compared.
    if (!mKind.empty()) mSerial = ++latestOf(mKind);
}

Errand& Errand::unless(std::function<bool()> ended, std::string why) {
    mEnds.emplace_back(std::move(ended), std::move(why));
    return *this;
}

bool Errand::run(const std::function<void()>& work) const {
    BusyWork::run(work);
    return stillWanted();
}

void Errand::whenDone(const char* kind, std::function<void()> step) const {
    // The step carries its own copy of the errand, so the original may be gone by then.
    BusyWork::whenDone(kind, [errand = *this, step = std::move(step)] {
        if (errand.stillWanted()) step();
    });
}

bool Errand::stillWanted() const {
    std::string why;
    if (BusyWork::stopping())
        why = "The program is ending";
    else if (mDocument != PreparedPictures::documentsBegun())
        why = "Another document was begun";
    else if (!mKind.empty() && latestOf(mKind) != mSerial)
        why = "A newer " + mKind + " was asked for";
    else
        for (const auto& [ended, reason] : mEnds)
            if (ended()) {
                why = reason;
                break;
            }
    if (why.empty()) return true;
    Loggin::instance()(LogLevel::Info, "%s %s; %s\n", why.c_str(), mDuring.c_str(), mDropped.c_str());
    return false;
}
