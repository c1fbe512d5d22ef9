// Matric and MPoint: storage, row operations and the Gaussian elimination.
#include "geometry/matrix.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

namespace karven {

namespace {

void RecordFailure(const char* message) {
  matrix::LastError = MatrixFailure;
  matrix::LastErrorText = message;
}

// n zeroed values, or nullptr with "Out of memory!" recorded.
std::unique_ptr<TExtended[]> AllocateValues(std::int32_t n) {
  try {
    return std::unique_ptr<TExtended[]>(new TExtended[static_cast<std::size_t>(n)]());
  } catch (const std::bad_alloc&) {
    RecordFailure(MsgOutOfMemory);
    return nullptr;
  }
}

[[noreturn]] void IndexOutOfRange(std::int32_t i, std::int32_t count) {
  std::fprintf(stderr, "MPoint: index %d outside 0 ... %d\n", static_cast<int>(i),
               static_cast<int>(count) - 1);
  std::exit(1);
}

}  // namespace

MPoint::MPoint(std::int32_t n) {
  if (n <= 0) return;
  Values = AllocateValues(n);
  if (Values) Count = n;
}

TExtended& MPoint::Item(std::int32_t i) {
  if (i < 0 || i >= Count) IndexOutOfRange(i, Count);
  return Values[i];
}

const TExtended& MPoint::Item(std::int32_t i) const {
  if (i < 0 || i >= Count) IndexOutOfRange(i, Count);
  return Values[i];
}

void MPoint::Assign(const MPoint& other) {
  for (std::int32_t i = 0; i < Count; ++i) Values[i] = other.Item(i);
}

Matric::Matric(std::int32_t rows, std::int32_t cols)
    : RowCount(rows > 0 ? rows : 0), ColCount(cols > 0 ? cols : 0), Kind(rows == 1 ? 1 : 3) {
  if (RowCount == 0 || ColCount == 0) return;
  try {
    Rows.resize(static_cast<std::size_t>(RowCount));
  } catch (const std::bad_alloc&) {
    RecordFailure(MsgOutOfMemory);
    return;
  }
  for (auto& row : Rows) row = AllocateValues(ColCount);
}

TExtended* Matric::Row(std::int32_t i) {
  return i >= 0 && static_cast<std::size_t>(i) < Rows.size() ? Rows[i].get() : nullptr;
}

const TExtended* Matric::Row(std::int32_t i) const {
  return i >= 0 && static_cast<std::size_t>(i) < Rows.size() ? Rows[i].get() : nullptr;
}

void Matric::MulRow(std::int32_t i, TExtended k) {
  TExtended* row = Row(i);
  if (!row) return;
  for (std::int32_t c = 0; c < ColCount; ++c) row[c] *= k;
}

void Matric::AddRow(std::int32_t i, std::int32_t j) {
  TExtended* target = Row(i);
  const TExtended* source = Row(j);
  if (!target || !source) return;
  for (std::int32_t c = 0; c < ColCount; ++c) target[c] += source[c];
}

void Matric::SwapRows(std::int32_t i, std::int32_t j) {
  if (!Row(i) || !Row(j)) return;
  std::swap(Rows[i], Rows[j]);
}

bool Matric::HasSquareStorage() const {
  if (ColCount == 0 || RowCount < ColCount) return false;
  for (std::int32_t r = 0; r < ColCount; ++r) {
    if (!Rows[r]) return false;
  }
  return true;
}

void Matric::PrePivot(MPoint& rhs) {
  const std::int32_t n = ColCount;
  if (!HasSquareStorage()) return;
  for (std::int32_t i = 0; i < n; ++i) {
    // Every row competes, those placed for earlier columns too; strict > keeps the
    // first of equal values.
    std::int32_t best = 0;
    for (std::int32_t j = 1; j < n; ++j) {
      if (std::fabs(Rows[j][i]) > std::fabs(Rows[best][i])) best = j;
    }
    if (best != i) {
      SwapRows(i, best);
      std::swap(rhs.Item(i), rhs.Item(best));
    }
  }
}

void Matric::Solve(MPoint& rhs, MPoint& x) {
  const std::int32_t n = ColCount;
  // A matrix without the storage of a square one (a row lost to a failed allocation,
  // which was recorded then) has nothing to solve; x keeps its values as for a
  // singular one.
  if (!HasSquareStorage()) return;

  PrePivot(rhs);

  // Elimination below each pivot, without further exchanges: row j becomes
  // f * row j + row p with f chosen to cancel column p.
  for (std::int32_t p = 0; p + 1 < n; ++p) {
    for (std::int32_t j = p + 1; j < n; ++j) {
      if (Rows[j][p] == 0) continue;
      const TExtended f = -Rows[p][p] / Rows[j][p];
      rhs.Item(j) = rhs.Item(j) * f + rhs.Item(p);
      MulRow(j, f);
      AddRow(j, p);
    }
  }

  for (std::int32_t r = 0; r < n; ++r) {
    if (Rows[r][r] == 0) {
      RecordFailure(MsgSystemDependent);
      return;
    }
  }

  // Back substitution.
  x.Item(n - 1) = rhs.Item(n - 1) / Rows[n - 1][n - 1];
  for (std::int32_t r = n - 2; r >= 0; --r) {
    for (std::int32_t j = n - 1; j > r; --j) rhs.Item(r) -= Rows[r][j] * x.Item(j);
    x.Item(r) = rhs.Item(r) / Rows[r][r];
  }
}

}  // namespace karven
