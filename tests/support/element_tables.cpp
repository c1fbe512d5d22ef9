#include "support/element_tables.h"

#include "storage/stream.h"
#include "support/temp_env.h"

namespace karven::test {

std::string ElementTableBytes(const std::vector<TElementRow>& rows, const std::string& header,
                              int version, int count) {
  TIniStream stream;
  stream.WriteString(header);
  stream.WriteInt(version);
  stream.WriteInt(count < 0 ? static_cast<int>(rows.size()) : count);
  for (const TElementRow& row : rows) WriteElementEntry(stream, row.Entry);
  return std::string(stream.Bytes());
}

void WriteElementTable(const std::string& folder, const std::vector<TElementRow>& rows) {
  WriteFile(folder + "cryst.dat", ElementTableBytes(rows));
}

std::vector<TElementRow> CommonElements() {
  return {
      {"H", 1, 0.2, 0.31, 0, 0xFFFFFF, "Hydrogen"},
      {"C", 6, 0.3, 0.76, 0, 0x404040, "Carbon"},
      {"N", 7, 0.3, 0.71, 0, 0xFF0000, "Nitrogen"},
      {"O", 8, 0.3, 0.66, 0, 0x0000FF, "Oxygen"},
      {"F", 9, 0.3, 0.57, 0, 0x00FF00, "Fluorine"},
      {"Si", 14, 0.4, 1.11, 0, 0x80A0C0, "Silicon"},
      {"P", 15, 0.4, 1.07, 0, 0x0080FF, "Phosphorus"},
      {"S", 16, 0.4, 1.05, 0, 0x00FFFF, "Sulfur"},
      {"Cl", 17, 0.4, 1.02, 0, 0x00C000, "Chlorine"},
      {"Ca", 20, 0.5, 1.76, 0, 0x808080, "Calcium"},
      {"Br", 35, 0.45, 1.20, 0, 0x000080, "Bromine"},
      {"I", 53, 0.5, 1.39, 0, 0x800080, "Iodine"},
  };
}

}  // namespace karven::test
