// The two editor pages: the function-key page (key slots 1 to 10) and the
// Alt page (key slots 11 to 20).
#pragma once

#include <string_view>

#include "base/page.h"
#include "session/session.h"

namespace vx {

enum class Column { Definition, Command };

// The attributes of the screens (foreground in bits 0 to 3, background in
// bits 4 to 6): the frame, yellow; the banners on the frame, yellow on red;
// labels and prompts, bright white; the slots, bright cyan; the column
// headers, bright red.
constexpr int kFrameAttribute = 14;
constexpr int kBannerAttribute = 78;
constexpr int kLabelAttribute = 15;
constexpr int kSlotAttribute = 11;
constexpr int kHeaderAttribute = 12;
// The console colours a typed line is echoed in: a field, bright green; the
// menu title, bright cyan; the console's text after it, bright white.
constexpr int kFieldColour = 10;
constexpr int kTitleAnswerColour = 11;
constexpr int kTextColour = 15;

// The column at which `text` starts when centred on the 80-column row.
int CentreColumn(std::string_view text);
// Writes `text` on `row` of page 0 from its CentreColumn. A text too long
// to centre (CentreColumn below 1) starts at column 1 and is cut at column
// 80, so nothing lands outside its row.
void PrintCentred(ScreenContext& screen, std::string_view text, int row, int attribute);

void DrawFunctionKeyFrame(Session& session);
void DrawAltFrame(Session& session);
void DrawSlots(Session& session, Page page);
// The definition column's header, as each pass of the function-key page's
// definition column draws it after the slots.
void DrawDefinitionsHeader(ScreenContext& screen);
void SwapColumnHeader(ScreenContext& screen, Page page, Column entered);

// Row and column at which slot k (1 to 10) of a page shows a field.
int SlotRow(int k);
int FieldColumn(Page page, Column column);

}  // namespace vx
