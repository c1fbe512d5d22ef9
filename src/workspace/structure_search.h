// The connectivity side's commands over the workspace: cindex.dat opened or built,
// updated under its lock, and the hits of a search mapped back to cell records.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "connectivity/conindex.h"
#include "platform/frontend.h"

namespace karven {

class TCifFile;
class TMolecule;
class TWorkspace;

inline constexpr const char* CaptionLoadingIndexFile = "Loading Index File...";
inline constexpr const char* CaptionCreatingResults = "Creating Results List...";
// The warning of a title search without text.
inline constexpr const char* MsgEnterTitleText = "Please, enter some text to search!";

// Logged when cindex.dat could not be read whole, with its path.
inline constexpr const char* MsgConIndexRebuilt =
    "The connectivity index could not be read whole; it is kept aside and what it lacks is "
    "built again: ";

// Said when a search built the connectivity index but could not save it, with its
// path: the search goes on over the index in memory, and the next one builds it again.
inline constexpr const char* MsgConIndexNotSaved =
    "The connectivity index was built but could not be saved: ";

// Loads cindex.dat when it exists. Otherwise builds the index from the listed cell
// index files (reading into `scratch`) and saves it, holding the file's lock from the
// look for it to the save. Load and save errors escape; a save that fails leaves the
// index built in `index`. False when the
// wait for the lock was cancelled: the index is then empty and not to be used. A cindex.dat that
// cannot be read whole is kept aside (KeepDamagedFile), and what it lacks is built again from the
// records read whole and saved, with MsgConIndexRebuilt logged.
// With TConParts::Texts, a file read whole is loaded without its nets (for a title
// search), keeping only the records whose titles hold `titlesHolding` when that is not
// ""; a damaged one is read again whole before anything is built from it.
bool OpenConIndex(TWorkspace& workspace, TConIndex& index, TMolecule& scratch,
                  TWindowHandle window = nullptr, TConParts parts = TConParts::All,
                  std::string_view titlesHolding = {});

inline constexpr const char* MsgConUpdateSummary = "Connectivity update summary (structures): ";
inline constexpr const char* MsgConUpdateCancelledSummary =
    "Connectivity update cancelled; so far (structures): ";

// The Update button: under the lock, empties the index, loads cindex.dat when it
// exists, updates from the listed cell index files and saves when a record was added
// or changed, also after Cancel; an update that changed nothing leaves the file as it
// was. Both this and the build of OpenConIndex pass over the plain files that could not
// be read before and have not changed since, as the list in the cache folder
// (TConFailures) holds them, and log their count (`listLeftOut`: and each name).
// The log ends with the MsgConUpdateSummary line of what the update did.
// False when the update was cancelled, or the wait for the lock was (nothing saved).
bool UpdateConIndex(TWorkspace& workspace, TConIndex& index, TMolecule& scratch,
                    TWindowHandle window = nullptr, bool listLeftOut = false);

// How the structure search compares the query with each structure: exactly (the
// query's net a subgraph of the structure's, TSubgraphMatcher), or by the radial-path
// test of TNet::FoundIn, which can accept structures that do not hold the query and
// miss some that do.
enum class TStructureMatch { Exact, Loose };

// The structure search of both front ends: the MOL text (upper-cased in place) read
// into `query`, and its net matched against every structure of the index, the hits
// appended to `hits` in index order. The reader's result is not looked at: a text
// without atoms gives a net without nodes, which finds nothing. A progress window
// disables `window`; its Cancel keeps the hits so far. Returns the query's net, which
// shows where each hit holds the query (MatchedAtoms).
TNet SearchStructureText(TConIndex& index, TMolecule& query, std::vector<std::string>& molText,
                         TStructureMatch match, TConHits& hits, TWindowHandle window = nullptr);

// The title search of both front ends: every structure whose title holds `text`
// upper-cased, as the readers keep titles, byte for byte.
void SearchTitleText(TConIndex& index, const std::string& text, TConHits& hits,
                     TWindowHandle window = nullptr);

// Where each hit goes: a hit that the reloaded cell index holds, as its cell record;
// any other as the connectivity record alone.
struct TConHitSink {
  std::function<void(const TCifFile&)> AddHit;
  std::function<void(const TConFile&)> AddConHit;
};

// Empties the workspace's cell index and loads every listed index file that exists
// into it, then hands each hit in order to `sink`, as its cell record when one stands
// for it. Shows the progress window whose Cancel stops handing on hits.
void ResolveConHits(TWorkspace& workspace, const TConHits& hits, const TConHitSink& sink,
                    TWindowHandle window = nullptr);

}  // namespace karven
