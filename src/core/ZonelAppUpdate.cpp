// ZonelApp: the update check (the downloaded version document compared with this version) and
// the welcome shown at the first run of a new version.

#include "core/ZonelApp.h"

#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Settings.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilStrings.h"
#include "foundation/UtilVersion.h"
#include "foundation/UtilXML.h"

#include <tinyxml.h>

#include <cstdio>
#include <memory>

namespace {

// The maker's web server (it publishes "/version.znv") and its release-notes page; the settings
// keys "UpdateServer" and "ReleaseNotesURL" replace them.
constexpr const char* kDefaultUpdateServer = "https://zonels.example.org";
constexpr const char* kDefaultReleaseNotesPage = "https://zonels.example.org/release-notes/";
// A version document is a few hundred bytes; anything this large is not one.
constexpr std::size_t kMaxVersionDocumentBytes = 64 * 1024;

// A key that is absent and one stored as an empty string both give the fallback, so clearing a
// setting brings the default back.
std::string settingOr(const char* key, const char* fallback) {
    std::string value;
    if (!Settings::instance().getValue(key, value) || value.empty()) value = fallback;
    return value;
}

// The element's content as text with its markup: the notes may hold HTML, written as escaped
// text, as CDATA or as elements.
std::string innerText(const TiXmlElement* element) {
    // Walks the direct children in document order. Text and CDATA nodes give their decoded
    // characters, so &lt;b&gt; comes out as a real tag; any other node is printed with its own
    // tags and its whole subtree.
    std::string out;
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (const TiXmlText* text = child->ToText()) {
            out += text->ValueStr();
        } else {
            TiXmlPrinter printer;
            // Stream printing adds no line breaks or indentation, so the notes keep only their own
            // whitespace.
            printer.SetStreamPrinting();
            child->Accept(&printer);
            out += printer.Str();
        }
    }
    return out;
}

// GetText gives null for an element that is empty or does not begin with text. The empty string
// then makes sscanf report no numbers instead of reading a null pointer.
const char* textOf(const TiXmlElement* element) {
    const char* text = element->GetText();
    return text ? text : "";
}

// Puts a version into one comparable number: 3.1.4 becomes 30104. The order holds while minor and
// sub stay below 100, since 1.0.100 and 1.1.0 both give 10100. Widening before the multiplication
// keeps large downloaded numbers from overflowing int.
long long combined(int major, int minor, int sub) {
    return static_cast<long long>(major) * 10000 + static_cast<long long>(minor) * 100 + sub;
}

}  // namespace

std::string ZonelApp::getUpdateURL() {
    // Trailing slashes are dropped so that the joined address has exactly one before the file
    // name, however the setting was typed.
    std::string server = settingOr("UpdateServer", kDefaultUpdateServer);
    while (!server.empty() && server.back() == '/') server.pop_back();
    return server + "/version.znv";
}

// Compares the downloaded version with the running one and asks or tells the user. With manual
// set, a skipped version is offered again and an up-to-date result is shown; without it, that
// result stays silent. An unusable document ends the check with at most a log line, even for a
// manual one.
void ZonelApp::processDownloadedXML(std::string xml, bool manual) {
    Loggin& log = Loggin::instance();
    // The size is tested before parsing, so an oversized download costs no parse.
    if (xml.size() > kMaxVersionDocumentBytes) {
        log(LogLevel::Warn, "Ignoring a version document of %zu bytes\n", xml.size());
        return;
    }
    std::unique_ptr<TiXmlDocument> document(Util::parseXml(xml));
    if (!document) {
        log(LogLevel::Info, "The version document is not XML\n");
        return;
    }

    Prefs& prefs = Prefs::instance();
    // Numbers that are not read stay -1. With no beta element the beta combines to -10000 - 100 -
    // 1 = -10101, below any real version, so it can't be offered.
    int major = -1, minor = -1, sub = -1;
    int betaMajor = -1, betaMinor = -1, betaSub = -1, betaBuild = -1;
    // Both loops write this count. The release flag is what proves that the final value came from
    // the release element and not from a beta element that happened to yield three numbers.
    int parsed = 0;
    bool release = false;
    std::string notes, betaNotes;
    const bool betaChecking = prefs.publicBetaVersionChecking;

    if (betaChecking) {
        log(LogLevel::Echo, "Looking for public beta data\n");
        // The version and notes elements are siblings at the top level of the document, not
        // children of a root element.
        for (const TiXmlElement* e = document->FirstChildElement(); e; e = e->NextSiblingElement()) {
            if (Util::CICompare(e->ValueStr(), "zonels_version_mac_public_beta")) {
                parsed = std::sscanf(textOf(e), "%d.%d.%d.%d", &betaMajor, &betaMinor, &betaSub, &betaBuild);
            } else if (Util::CICompare(e->ValueStr(), "beta_version_notes")) {
                betaNotes = innerText(e);
                log(LogLevel::Echo, "Beta Version notes:  %s\n", betaNotes.c_str());
            }
        }
    }
    for (const TiXmlElement* e = document->FirstChildElement(); e; e = e->NextSiblingElement()) {
        log(LogLevel::Echo, "Data element:  %s\n", e->Value());
        if (Util::CICompare(e->ValueStr(), "zonels_version_mac")) {
            parsed = std::sscanf(textOf(e), "%d.%d.%d", &major, &minor, &sub);
            release = true;
        } else if (Util::CICompare(e->ValueStr(), "version_notes")) {
            notes = innerText(e);
            log(LogLevel::Echo, "Version notes:  %s\n", notes.c_str());
        }
    }
    // Only a release element with three numbers is an answer.
    if (!release || parsed != 3) return;

    log(LogLevel::Echo, "Public beta:  %i.%i.%i:%i\n", betaMajor, betaMinor, betaSub, betaBuild);
    const long long web = combined(major, minor, sub);
    const long long own = Util::getVersionCombined();
    const long long betaVersion = combined(betaMajor, betaMinor, betaSub);
    // A beta must be no older than this version, have a higher build number and be ahead of the
    // published release. With 3.0.5 (30005) running and on the web, beta 3.1.0 (30100) with a
    // higher build is offered; once the web release is 30100 too, the release is offered instead.
    const bool offerBeta =
        betaChecking && betaVersion >= own && betaBuild > Util::getBuildNumber() && web < betaVersion;
    if (offerBeta)
        log(LogLevel::Echo, "public beta (%i) is newer than current (%i)!\n", betaBuild, Util::getBuildNumber());
    const std::string text = Util::stringWithFormat("The newest version of Zonels is %i.%i.%i.\n", major, minor, sub);
    log(LogLevel::Echo, "current version:  %lli, vs on web:  %lli\n", own, web);

    // The skipped version is compared with the release number, for beta offers too: an automatic
    // check stays quiet until the web release is higher than the one skipped.
    const bool newer = own < web || offerBeta;
    if (newer && (prefs.versionSkipped < web || manual)) {
        if (offerBeta)
            Util::askToDownloadUpdate(betaMajor, betaMinor, betaSub,
                                      Util::stringWithFormat(" Public Beta, build %i", betaBuild), betaNotes, true);
        else
            Util::askToDownloadUpdate(major, minor, sub, "", notes, false);
    } else if (!newer && manual) {
        log(LogLevel::Echo, "Show up-to-date alert\n");
        Util::showAlert(text + "Your version is up to date!\n");
    }
}

// Acts once per version increase: the version stored at the end makes the comparison fail on later
// calls.
void ZonelApp::checkForFirstLaunchOfVersion() {
    Prefs& prefs = Prefs::instance();
    const int own = Util::getVersionCombined();
    if (prefs.lastVersion < own) {
        // With a launch count of zero the welcome is left out, but the tip settings below still
        // change.
        if (prefs.launchCount != 0) {
            std::string text = Util::stringWithFormat("Welcome to Zonels %i.%i.%i.  ", Util::getVersionMajor(),
                                                      Util::getVersionMinor(), Util::getVersionSub());
            text += "This is our third major release, and we're very excited about our new features!";
            text += "<BR>-Apply textures to your Zonels or even make tile-based maps!";
            text += "<BR>-Our new Shape Mode--Voronoi--is an extremely versatible mode!";
            text += "<BR>-Import images and Zonelate them.";
            text += "<BR>-Halftone mode (in the Document tab) lets you add a new dimension to your drawing.";
            text += "<BR>-All shape modes can now export tileable images (enable Wrapping in the Document tab)";
            text += "<BR>-Color adjustments (look under the Edit menu)";
            text += "<BR>-Rotate and flip custom shapes per column or per row.";
            text += "<BR><a href=\"" + settingOr("ReleaseNotesURL", kDefaultReleaseNotesPage) +
                    "\"><BR>Full release notes.</a>";
            Util::showAlert(text);
        }
        // Startup tips are switched on again for a new version, even if the user had turned them
        // off.
        prefs.showTipsAtStartup = true;
        prefs.setCallback();
        prefs.currentStartupTip = 24;
        prefs.setCallback();
        mFirstLaunchOfVersion = true;
    }
    // Stored on every call, not only after an increase. Running an older version therefore lowers
    // the value, and a later upgrade counts as a first launch again.
    prefs.lastVersion = own;
    prefs.setCallback();
}
