// The two editor pages: the function-key page (key slots 1 to 10) and the
// Alt page (key slots 11 to 20).
#pragma once

#include <string_view>

namespace vx {

enum class Page { FunctionKey, Alt };
enum class Column { Definition, Command };

constexpr int kLabelAttribute = 15;
constexpr int kSlotAttribute = 11;
constexpr int kHeaderAttribute = 12;

// The column at which `text` starts when centred on the 80-column row.
int CentreColumn(std::string_view text);

void DrawFunctionKeyFrame();
void DrawAltFrame();
void DrawSlots(Page page);
void SwapColumnHeader(Page page, Column entered);

// Row and column at which slot k (1 to 10) of a page shows a field.
int SlotRow(int k);
int FieldColumn(Page page, Column column);

}  // namespace vx
