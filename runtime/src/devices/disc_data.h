// The game disc's bytes, served from the extracted game data: the system
// files at the offsets that the boot header gives, each file of files/ at the
// offset and length of its file-table entry, zeros wherever no file lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ggfq {

class DiscData {
 public:
  // A GameCube disc's size: reads end there.
  static constexpr uint64_t kDiscSize = 1459978240u;

  // Serves the game data in `data_dir` from the next read on.
  void reset(const std::string& data_dir);

  // Copies `length` bytes at disc `offset` into `out`. False with `error`
  // (one line naming the file or the range) when the range passes the disc's
  // end or a file it needs is missing or short; `out` may then be partly
  // written.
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
  std::vector<Piece> pieces_;
};

}  // namespace ggfq
