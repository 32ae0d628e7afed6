#pragma once
// Frozen, read-only views of a folder while other programs keep writing to
// it: what the Windows shadow-copy service gave the backup. A provider takes
// a snapshot of the volume that holds a folder and answers the folder as it
// stood at that moment; the view lasts as long as the Snapshot object.
//
// This system has no such service (a file-system snapshot would need root and
// a volume manager the office's machine does not have), so the only provider
// answers "not available" and the callers take their path without a snapshot:
// the backup then reads the live folders under the folder locks shared with
// the desktop programs.
//
// Providers are stateless and may be used from any thread.
#include <memory>
#include <string>

namespace plat {

class Snapshot {
 public:
  virtual ~Snapshot() = default;
  // The snapshot's view of the folder given to take(), in the same form (a
  // Windows-form path gives a Windows-form path), ending as it did.
  virtual std::string view() const = 0;
};

class SnapshotProvider {
 public:
  virtual ~SnapshotProvider() = default;
  // A snapshot of the volume of `folder`, or nullptr with `reason` saying why
  // (in Portuguese, for the caller's log). Never throws for a refusal.
  virtual std::unique_ptr<Snapshot> take(const std::string& folder, std::string& reason) = 0;
};

// The provider of this system: it never takes a snapshot.
SnapshotProvider& systemSnapshotProvider();

}  // namespace plat
