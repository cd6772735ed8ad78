// The game disc's bytes, served from the extracted game data: the system
// files at the offsets that the boot header gives, each file of files/ at the
// offset and length of its file-table entry, zeros wherever no file lies.
// Game data is read as the installer wrote it: no symbolic link inside the
// data folder is followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ggfq {

// The whole file `path` ('/'-separated, below `data_dir`) as the game reads
// its data: a regular file reached without following links, of at most
// `max_size` bytes. False with `error`, one line naming the file, otherwise.
bool read_game_data(const std::string& data_dir, const std::string& path, uint64_t max_size,
                    std::vector<uint8_t>& bytes, std::string& error);

class DiscData {
 public:
  // A GameCube disc's size: reads end there.
  static constexpr uint64_t kDiscSize = 1459978240u;
  // What a file table may hold, as the extractor allows it: no path below
  // files/ longer than this, and no more than kMaxListBytes for the list of
  // files (each entry's bookkeeping and path). A table beyond either is
  // refused as a whole, before it costs more.
  static constexpr size_t kMaxPathLength = 4096;
  static constexpr uint64_t kMaxListBytes = 16u << 20;

  // Serves the game data in `data_dir` from the next read on.
  void reset(const std::string& data_dir);

  // Copies `length` bytes at disc `offset` into `out`. False with `error`
  // (one line naming the file or the range) when the range passes the disc's
  // end, the disc's layout cannot be read, or a file it needs is missing,
  // short or a link; `out` may then be partly written. A layout that cannot
  // be read gives the same error at every read, at no further cost.
  bool read(uint64_t offset, uint8_t* out, uint32_t length, std::string& error);

 private:
  struct Piece {
    uint64_t offset = 0;
    uint64_t size = 0;
    std::string path;   // below the data folder
    bool unsafe = false;  // a file-table name that would leave the folder
  };

  bool load(std::string& error);
  bool add_system_file(const char* name, uint64_t offset, std::string& error);
  bool add_file_table(const std::vector<uint8_t>& fst, std::string& error);
  bool copy_piece(const Piece& piece, uint64_t from, uint8_t* out, uint64_t length, std::string& error) const;

  std::string dir_;
  bool loaded_ = false;
  std::string load_error_;  // why the layout cannot be read, once tried
  std::vector<Piece> pieces_;
};

}  // namespace ggfq
