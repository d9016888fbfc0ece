// The files of one statement of a run in bulk, made under private names
// beside their final ones and put in place only when the statement is
// whole and stands: a statement that fails (its data refused, a refused
// SQL statement gone on from, an output that could not be written, a run
// killed meanwhile) leaves the files of the run before it byte for byte.
//
// The module is given a staged output base of its own, never longer than
// the final one (the device settings hold at most 60 characters):
//
//   "Disco"     DIR/N.pdf            made as DIR/.N~
//   "MetaFile"  DIR/N/estado001.wmf… made as DIR/N/.nuevo001.wmf…
//               DIR/N/estado.wsy     and DIR/N/.nuevo.wsy
//
// The module writes them whole (runtime/files/new_file.h). Putting them in
// place renames the PDF over the old one; for the pages, the old index
// goes first, the pages are renamed to their final names, the old pages
// beyond the new count go, and the index, written anew to name the final
// pages, comes last: an index never names pages of two statements, and a
// run killed in between leaves no index, so the next run makes the
// statement again. What a killed run left under the staged names is
// removed by the next run, before it makes or keeps the statement.
#pragma once

#include <string>
#include <unordered_set>

#include "programs/bulk/batch_names.h"
#include "runtime/files/shared_folder_sync.h"
#include "runtime/values/output_outcome.h"

namespace app::bulk {

// The names in a run's folder, listed once as the run begins (the run
// holds the folder: no one else adds a name): a statement whose staged
// names are not among them has no leftovers, and costs a lookup instead of
// a call on the disk.
class RunFolderNames {
 public:
  explicit RunFolderNames(const std::string& folder);
  bool has(const std::string& name) const { return names_.contains(name); }

 private:
  std::unordered_set<std::string> names_;
};

class StagedStatement {
 public:
  // `base` is the statement's final output base (outputBases()).
  StagedStatement(BatchFormat format, std::string base);

  // The output base the module is given.
  const std::string& stagedBase() const { return staged_; }
  // The statement's final file: the PDF, or the index of the pages.
  std::string finalFile() const;
  // Whether the module left a staged statement (the PDF, the index).
  bool made() const;

  // Removes what a killed run left under the staged names (and, in a
  // statement's page folder, the temporary files its writers left).
  void removeLeftovers() const;
  // The same, looked for only where the listing of the run's folder (the
  // folder of the statements' bases) shows there may be some.
  void removeLeftovers(const RunFolderNames& listed) const;
  // Drops the staged statement: the staged files, and the statement's
  // page folder when that is left empty.
  void discard() const;
  // What putting the staged statement in place came to: done, or why not
  // (Spanish, naming the final file), the staged files removed; the
  // earlier final files as they were, unless `replaced`: it failed once
  // they had given way to the new ones (the old index removed, the PDF
  // renamed over, the folder's sync failing after the renames).
  struct Placing {
    rt::OutputOutcome outcome;
    bool replaced = false;
    bool ok() const { return outcome.ok(); }
  };
  // Puts the staged statement in place of the final files. A PDF's
  // rename is made durable by `folderSync` when given (the syncs of its
  // folder that the run's workers share), else by a sync of its own.
  Placing putInPlace(rt::files::SharedFolderSync* folderSync = nullptr) const;

  // A text of the module's (a message) with the staged paths told as the
  // final ones, as the user knows them.
  std::string finalNames(std::string text) const;

 private:
  Placing putPdfInPlace(rt::files::SharedFolderSync* folderSync) const;
  Placing putPagesInPlace() const;

  BatchFormat format_;
  std::string base_;
  std::string staged_;
};

}  // namespace app::bulk
