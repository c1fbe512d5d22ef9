// Matric and MPoint: a dense matrix and vector of extended reals, and the Gaussian
// elimination that solves the small square systems of the mean plane.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace karven {

// The extended-precision real of the solver (80-bit x87 on x86-64).
using TExtended = long double;

// The unit's failure record. A failure sets LastError to MatrixFailure and LastErrorText
// to its message; nothing clears them, and the mean plane does not read them: it
// relies on a failed solve leaving its solution untouched.
namespace matrix {
inline std::int32_t LastError = 0;
inline std::string LastErrorText;
}  // namespace matrix

inline constexpr std::int32_t MatrixFailure = -2;
inline constexpr const char* MsgOutOfMemory = "Out of memory!";
inline constexpr const char* MsgSystemDependent = "System is dependiable.";

// A vector of Count extended reals.
class MPoint {
 public:
  // n values, all 0. Storage that cannot be allocated records "Out of memory!" and
  // leaves the point without values (Count 0). A negative n counts as 0.
  explicit MPoint(std::int32_t n);
  MPoint(const MPoint&) = delete;
  MPoint& operator=(const MPoint&) = delete;

  // Value i. An index outside 0 ... Count-1 is a programming error with no value to
  // give back: the program ends with exit status 1.
  TExtended& Item(std::int32_t i);
  const TExtended& Item(std::int32_t i) const;
  // Copies other's first Count values (other must hold as many).
  void Assign(const MPoint& other);

  std::int32_t Count = 0;
  std::unique_ptr<TExtended[]> Values;
};

// A RowCount x ColCount matrix whose rows are separate storages, so that exchanging two
// rows exchanges two pointers.
class Matric {
 public:
  // All values 0. With rows or cols 0 (or negative) the matrix has no storage. A row
  // that cannot be allocated records "Out of memory!" and stays without storage.
  Matric(std::int32_t rows, std::int32_t cols);
  Matric(const Matric&) = delete;
  Matric& operator=(const Matric&) = delete;

  // The storage of row i (ColCount values), or nullptr when there is none.
  TExtended* Row(std::int32_t i);
  const TExtended* Row(std::int32_t i) const;
  // Row i := row i * k. Rows without storage are left alone, here and below.
  void MulRow(std::int32_t i, TExtended k);
  // Row i := row i + row j, value by value.
  void AddRow(std::int32_t i, std::int32_t j);
  void SwapRows(std::int32_t i, std::int32_t j);

  // One pass over the columns of the square matrix of order ColCount: for column i the
  // row of largest absolute value in that column, among all rows, is moved to row i
  // (the first such row on a tie), and rhs follows. A later column may thus move a row
  // that an earlier one placed.
  void PrePivot(MPoint& rhs);
  // Solves M x = rhs by elimination after PrePivot; the matrix and rhs are overwritten.
  // A zero on the diagonal after elimination records "System is dependiable." and
  // leaves x as it was. rhs and x hold at least ColCount values.
  void Solve(MPoint& rhs, MPoint& x);

  std::vector<std::unique_ptr<TExtended[]>> Rows;
  std::int32_t RowCount = 0;
  std::int32_t ColCount = 0;
  std::int32_t Kind = 3;  // 1 for a one-row matrix, else 3; informational only

 private:
  // Rows 0 ... ColCount-1 all have storage.
  bool HasSquareStorage() const;
};

}  // namespace karven
