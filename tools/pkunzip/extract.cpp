// Extracting the members named in the list file into the target folder.
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "archive.h"
#include "commands.h"
#include "list_file.h"
#include "member_names.h"
#include "notes.h"
#include "target_folder.h"

namespace karven::pkunzip {

namespace {

// Extracting takes a thread for each processor, up to this many, where the archive can
// be read by several (ZIP) and there are at least MembersPerThread members for each.
constexpr unsigned MaxThreads = 4;
constexpr std::size_t MembersPerThread = 16;

// The members by the name they are asked for: '\' separators read as '/'. When two members
// share a name, the first one counts.
std::unordered_map<std::string, const TMember*> MembersByName(const TArchive& archive) {
  std::unordered_map<std::string, const TMember*> members;
  for (const TMember& member : archive.Members())
    members.emplace(SlashedName(member.Name), &member);
  return members;
}

// What became of one name of the list: its note, if any, and how it failed.
struct TOutcome {
  std::string Note;
  bool MemberFailed = false;
  bool CannotWrite = false;
};

// One member to extract: the place of its name in the list, and what it is written as.
struct TJob {
  std::size_t Name = 0;
  const TMember* Member = nullptr;
  std::string Wanted;
};

TOutcome Extract(TArchive& archive, const TJob& job, const TTargetFolder& folder,
                 const std::string& about, const std::string& folderPath) {
  try {
    // Until Commit the data only ever reach the temporary file, which goes when the
    // member fails.
    const auto file = folder.Begin(job.Wanted);
    const std::string problem =
        archive.Read(*job.Member, [&](const char* data, size_t size) { file->Write(data, size); });
    if (!problem.empty()) return {about + "not extracted, " + problem, true, false};
    file->Commit(job.Member->Time);
    return {};
  } catch (const TFolderFailure& failure) {
    return {folderPath + ": cannot write " + failure.what(), false, true};
  }
}

// Runs the jobs on `archive` and on as many twins of it as there are threads to use,
// each outcome in its name's place.
void ExtractAll(TArchive& archive, const std::vector<TJob>& jobs, const TTargetFolder& folder,
                const std::string& archivePath, const std::vector<std::string>& names,
                const std::string& folderPath, std::vector<TOutcome>& outcomes) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr error;
  std::mutex errorLock;
  const auto work = [&](TArchive& reader) {
    try {
      for (std::size_t k; (k = next.fetch_add(1)) < jobs.size();) {
        const TJob& job = jobs[k];
        outcomes[job.Name] =
            Extract(reader, job, folder, archivePath + ": " + Printable(names[job.Name]) + ": ",
                    folderPath);
      }
    } catch (...) {
      // Out of memory, say: the others stop at their next member, and it is thrown again.
      const std::lock_guard<std::mutex> hold(errorLock);
      if (!error) error = std::current_exception();
      next = jobs.size();
    }
  };
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads =
      std::min<std::size_t>({processors, MaxThreads, jobs.size() / MembersPerThread});
  std::vector<std::unique_ptr<TArchive>> twins;
  for (std::size_t t = 1; t < threads; ++t) {
    std::unique_ptr<TArchive> twin = archive.Twin();
    if (!twin) break;
    twins.push_back(std::move(twin));
  }
  std::vector<std::thread> pool;
  try {
    for (const auto& twin : twins)
      pool.emplace_back([&work, reader = twin.get()] { work(*reader); });
  } catch (const std::system_error&) {
    // No more threads to be had: those started and this one do the work.
  }
  work(archive);
  for (std::thread& thread : pool) thread.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace

TExitStatus ExtractMembers(const std::string& archivePath, const std::string& listFile,
                           const std::string& folderPath, std::uint64_t sizeLimit) {
  std::vector<std::string> names;
  if (const std::string problem = ReadListFile(listFile, names); !problem.empty()) {
    Note(listFile + ": cannot read: " + problem);
    return ExitCannotWrite;
  }
  const std::unique_ptr<TArchive> opened = OpenArchive(archivePath);
  TArchive& archive = *opened;
  if (archive.State() == TArchive::TState::Unopenable) {
    Note(archivePath + ": cannot open: " + archive.Problem());
    return ExitNoArchive;
  }
  if (archive.State() == TArchive::TState::NotAnArchive)
    Note(archivePath + ": not a readable " + archive.Kind() + " archive (" + archive.Problem() +
         "), it has no members");
  std::unique_ptr<TTargetFolder> folder;
  try {
    folder = std::make_unique<TTargetFolder>(folderPath);
  } catch (const TFolderFailure& failure) {
    Note(std::string("cannot write the target folder: ") + failure.what());
    return ExitCannotWrite;
  }

  // The names refused at once, then the members extracted; the notes in the list's order.
  const auto members = MembersByName(archive);
  std::vector<TOutcome> outcomes(names.size());
  std::vector<TJob> jobs;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    std::string wanted = SlashedName(name);
    const std::string about = archivePath + ": " + Printable(name) + ": ";
    TOutcome& outcome = outcomes[i];
    outcome.MemberFailed = true;
    if (const std::string refusal = NameRefusal(wanted); !refusal.empty()) {
      outcome.Note = about + "refused, " + refusal;
      continue;
    }
    const auto found = members.find(wanted);
    if (found == members.end()) {
      outcome.Note = about + "not in the archive";
      continue;
    }
    const TMember& member = *found->second;
    if (!member.Refusal.empty()) {
      outcome.Note = about + "refused, " + member.Refusal;
      continue;
    }
    // The data read stop one byte past the declared size, so this bounds what is written.
    if (member.Size >= sizeLimit) {
      outcome.Note = about + "refused, " + std::to_string(member.Size) +
                     " bytes, not below the limit of " + std::to_string(sizeLimit);
      continue;
    }
    outcome.MemberFailed = false;
    jobs.push_back({i, &member, std::move(wanted)});
  }
  ExtractAll(archive, jobs, *folder, archivePath, names, folderPath, outcomes);

  bool memberFailed = false;
  bool cannotWrite = false;
  for (const TOutcome& outcome : outcomes) {
    if (!outcome.Note.empty()) Note(outcome.Note);
    memberFailed |= outcome.MemberFailed;
    cannotWrite |= outcome.CannotWrite;
  }
  if (cannotWrite) return ExitCannotWrite;
  return memberFailed ? ExitMemberFailed : ExitOk;
}

}  // namespace karven::pkunzip
