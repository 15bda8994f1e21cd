/*
 * Exercises the chart control through its public calls: sizing, properties, events, clipboard,
 * dialogs, the binary state and its hexadecimal template text. Fill gives the tests a common chart
 * whose values follow from the row number, so expected results can be worked out by hand.
 * SaveState doubles as the equality check: comparing it before and after shows that a refused call
 * left the chart alone. The presenter, window system and regional settings are scoped objects,
 * which have to be in place before the chart call that uses them.
 */
#include "plotpanel/chart_surface.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "plotpanel/chart_template.hpp"
#include "runtime/coding.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace plotpanel {
namespace {

using runtime::Variant;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A chart of `rows` rows and two series with labels at two levels.
void Fill(ChartSurface& chart, int32_t rows) {
  // The arguments are row label levels, column label levels, rows and series, the same order in
  // which the saved state holds them.
  chart.SetSize(2, 1, rows, 2);
  chart.TitleText("Traffic");
  for (int32_t row = 1; row <= rows; ++row) {
    chart.RowLabel(row, 1, "t" + std::to_string(row));
    chart.RowLabel(row, 2, "cell");
    // Row 3 gives 4.5 in series 1, while in series 2 it gives -3 marked as empty, like every third
    // row there. A test about empty points therefore needs at least three rows.
    chart.SetData(row, 1, row * 1.5, false);
    chart.SetData(row, 2, -row, row % 3 == 0);
  }
  chart.ColumnLabel(1, 1, "Erlang");
  chart.ColumnLabel(2, 1, "Calls y2");
  chart.Series(2).SecondaryAxis = true;
  // Series 1 is hidden but its values stay in the grid, and the clipboard test expects them in the
  // copied text.
  chart.Series(1).Hide = true;
  chart.Axis(axSecondValue).Hide = false;
  chart.Axis(axCategory).Auto = false;
  chart.Axis(axCategory).LabelSpacing = 6;
  chart.Part(cpPlot).Colour = 0xE8BBA4;
  chart.Part(cpTitle).Font = {"Arial", 10, 1};
  chart.chartType(chBar3D);
  chart.Stacking(true);
}

std::string Hex(std::string_view bytes) {
  std::string text;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char byte : bytes) {
    // The cast comes before the shift because char may be signed: the byte 0xE8 must give index
    // 14, not a negative one.
    text += kDigits[static_cast<uint8_t>(byte) >> 4];
    text += kDigits[static_cast<uint8_t>(byte) & 0x0F];
  }
  return text;
}

TEST(ChartSurface, ResizingKeepsWhatStillFitsAndClearsWhatIsNew) {
  ChartSurface chart;
  Fill(chart, 4);
  // Drops the second label level and adds a fifth row and a third series in one call, so keeping
  // and clearing are checked together.
  chart.SetSize(1, 1, 5, 3);
  EXPECT_EQ(chart.RowLabel(4, 1), "t4");
  EXPECT_EQ(chart.RowLabel(5, 1), "");
  EXPECT_EQ(chart.Data(2, 1), (ChartPoint{3.0, false}));
  EXPECT_EQ(chart.Data(5, 3), (ChartPoint{}));
  EXPECT_TRUE(chart.Series(2).SecondaryAxis);
  EXPECT_FALSE(chart.Series(3).SecondaryAxis);
  chart.ColumnCount(0);  // the drivers' way to forget every series
  chart.ColumnCount(2);
  EXPECT_FALSE(chart.Series(2).SecondaryAxis);
  EXPECT_EQ(chart.ColumnLabel(1, 1), "");
}

TEST(ChartSurface, RefusesPositionsAndValuesThatDoNotExist) {
  ChartSurface chart;
  Fill(chart, 2);
  // True only for a ComError with the number for an invalid property value. A call that raises
  // nothing or another number gives false, and an exception of another type escapes and fails the
  // test.
  const auto raises380 = [](auto&& call) {
    try {
      call();
    } catch (const runtime::ComError& error) {
      return error.Number() == runtime::errInvalidPropertyValue;
    }
    return false;
  };
  // Fill made two rows, two label levels and two series, so 3 is the first position past each end.
  // Positions start at 1, which makes 0 wrong as well.
  EXPECT_TRUE(raises380([&] { chart.RowLabel(3, 1, "x"); }));
  EXPECT_TRUE(raises380([&] { chart.RowLabel(1, 3, "x"); }));
  EXPECT_TRUE(raises380([&] { chart.SetData(1, 0, 1, false); }));
  EXPECT_TRUE(raises380([&] { chart.Series(3); }));
  EXPECT_TRUE(raises380([&] { chart.Axis(3); }));
  EXPECT_TRUE(raises380([&] { chart.chartType(4); }));
  EXPECT_TRUE(raises380([&] { chart.SetProperty(dispChartType, -1); }));
  EXPECT_TRUE(raises380([&] { chart.RowCount(-1); }));
  // Each count is at its own maximum, not past it, so the refusal has to come from the size of the
  // grid they make together.
  EXPECT_TRUE(raises380([&] { chart.SetSize(1, 1, kMaxChartRows, kMaxChartColumns); }));
  EXPECT_TRUE(raises380([&] { chart.SelectPart(8, 1); }));
  // The refused calls must have left the type and the row count as Fill set them.
  EXPECT_EQ(chart.chartType(), chBar3D);
  EXPECT_EQ(chart.RowCount(), 2);
}

TEST(ChartSurface, PropertiesByIdentifierAndByNameWorkAtTheCursor) {
  ChartSurface chart;
  Fill(chart, 3);
  // Row and Column set a cursor that later reads and writes of Data and the labels use, so the
  // steps of this test depend on the ones before them.
  chart.SetProperty(dispRow, 3);
  chart.SetProperty("column", 2);
  EXPECT_TRUE(chart.GetProperty(dispData).IsEmpty());  // row 3 of series 2 is empty
  chart.SetProperty(dispRow, 2);
  EXPECT_EQ(chart.GetProperty("Data"), Variant(-2.0));
  // Names match in either case, and the text is converted to the number 7.25 before it is stored.
  chart.SetProperty("DATA", "7.25");
  EXPECT_EQ(chart.Data(2, 2), (ChartPoint{7.25, false}));
  chart.SetProperty(dispData, Variant());
  EXPECT_TRUE(chart.Data(2, 2).Empty);
  // The label index picks the level while the cursor picks the row or column. The cursor is still
  // at row 2, column 2, hence the label of the second series further down.
  chart.SetProperty(dispRowLabelIndex, 2);
  EXPECT_EQ(chart.GetProperty(dispRowLabel), Variant("cell"));
  chart.SetProperty(dispColumnLabelIndex, 1);
  EXPECT_EQ(chart.GetProperty(dispColumnLabel), Variant("Calls y2"));
  EXPECT_EQ(chart.GetProperty("RowLabelCount"), Variant(2));
  EXPECT_EQ(chart.GetProperty(dispColumnLabelCount), Variant(1));
  chart.SetProperty(dispRowCount, 5);
  EXPECT_EQ(chart.RowCount(), 5);
  chart.SetProperty(dispRepaint, false);
  EXPECT_FALSE(chart.Repaint());
  chart.SetProperty(dispStacking, false);
  EXPECT_EQ(chart.GetProperty(29), Variant(false));
  chart.SetProperty(dispSeriesColumn, 2);
  EXPECT_EQ(chart.GetProperty("SeriesColumn"), Variant(2));

  struct Name {
    const char* name;
    int32_t id;
  };
  // The numbers are fixed identifiers, not positions in a list: 17 is followed by 29. Title is no
  // property here, although the chart has TitleText, and gives -1.
  for (const Name& n : {Name{"chartType", 3}, Name{"Column", 4}, Name{"ColumnCount", 5}, Name{"ColumnLabel", 6},
                        Name{"ColumnLabelCount", 7}, Name{"ColumnLabelIndex", 8}, Name{"Data", 9}, Name{"Repaint", 11},
                        Name{"Row", 12}, Name{"RowCount", 13}, Name{"RowLabel", 14}, Name{"RowLabelCount", 15},
                        Name{"RowLabelIndex", 16}, Name{"SeriesColumn", 17}, Name{"Stacking", 29}, Name{"Title", -1}}) {
    EXPECT_EQ(ChartSurface::DispIdOf(n.name), n.id) << n.name;
  }
  try {
    chart.GetProperty("Title");
    ADD_FAILURE() << "an unknown property was read";
  } catch (const runtime::ComError& error) {
    EXPECT_EQ(error.Number(), runtime::errMemberNotSupported);
  }
}

TEST(ChartSurface, EventsReachEveryHandlerInOrder) {
  ChartSurface chart;
  std::vector<std::string> heard;
  chart.OnMouseUp([&](int32_t b, int32_t s, int32_t x, int32_t y) {
    heard.push_back("up " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(x) + "," + std::to_string(y));
  });
  // A second handler for the same event is added after the first instead of replacing it.
  chart.OnMouseUp([&](int32_t, int32_t, int32_t, int32_t) { heard.push_back("up again"); });
  chart.OnSeriesSelected([&](int32_t series, int32_t flags) {
    heard.push_back("series " + std::to_string(series) + " " + std::to_string(flags));
  });
  chart.OnPointSelected([&](int32_t series, int32_t point, int32_t flags) {
    heard.push_back("point " + std::to_string(series) + " " + std::to_string(point) + " " + std::to_string(flags));
  });
  chart.OnAxisSelected([&](int32_t axis, int32_t flags) {
    heard.push_back("axis " + std::to_string(axis) + " " + std::to_string(flags));
  });
  chart.FireMouseUp(2, 0, 10, 20);
  chart.FireSeriesSelected(1, 9);
  chart.FirePointSelected(2, 5, 9);
  chart.FireAxisSelected(0, 1);
  EXPECT_THAT(heard, ElementsAre("up 2 0 10,20", "up again", "series 1 9", "point 2 5 9", "axis 0 1"));
}

TEST(ChartSurface, CopiesTheGridAsTabSeparatedTextAndPrintsThroughItsHost) {
  // The expected text has decimals such as 1.5, so the regional settings are pinned for the length
  // of the test.
  const runtime::testing::ScopedRegional regional{runtime::RegionalSettings{}};
  const runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows;
  // Old contents in both formats show that EditCopy replaces the text and also drops the earlier
  // picture.
  windows->GetClipboard().SetContents("old", "old picture");
  ChartSurface chart;
  Fill(chart, 3);
  auto host = std::make_shared<RecordingChartHost>();
  chart.Host(host);
  chart.EditCopy();
  // The two empty cells at the start stand above the two row label levels. Row 3 ends right after
  // its last tab because that point of series 2 is empty, so its -3 is not written.
  EXPECT_EQ(windows->GetClipboard().Text(),
            "\t\tErlang\tCalls y2\r\n"
            "t1\tcell\t1.5\t-1\r\n"
            "t2\tcell\t3\t-2\r\n"
            "t3\tcell\t4.5\t\r\n");
  EXPECT_EQ(windows->GetClipboard().Picture(), "");  // no renderer installed

  chart.PrintChart();
  chart.PrintSetup();
  EXPECT_THAT(host->Requests, ElementsAre(ChartPrintRequest{ChartPrintRequest::Kind::Print, "Traffic", 3, 2},
                                          ChartPrintRequest{ChartPrintRequest::Kind::Setup, "Traffic", 3, 2}));
}

TEST(ChartSurface, WizardAndDesignerAskThroughThePresenter) {
  const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  ChartSurface chart;
  int32_t updates = 0;
  int32_t applied = 0;
  chart.OnChartUpdated([&] { ++updates; });
  chart.OnApplyChanges([&] { ++applied; });

  // Answers are queued before the call that asks for them. The wizard takes 100 plus the chart
  // type as a choice, while vbCancel keeps the current type.
  presenter->Queue(100 + chBar2D);
  EXPECT_TRUE(chart.Wizard());
  EXPECT_EQ(chart.chartType(), chBar2D);
  presenter->Queue(runtime::ui::vbCancel);
  EXPECT_FALSE(chart.Wizard());
  EXPECT_EQ(chart.chartType(), chBar2D);

  // This is a copy, so the edits stay local until the designer is answered with OK.
  ChartSettings settings = chart.Settings();
  settings.ChartType = chLine3D;
  settings.Title = "Edited";
  presenter->Queue(runtime::ui::vbCancel);
  EXPECT_FALSE(chart.Designer(settings));
  EXPECT_EQ(chart.Settings(), (ChartSettings{chBar2D, ""}));
  presenter->Queue(runtime::ui::vbOK);
  EXPECT_TRUE(chart.Designer(settings));
  EXPECT_EQ(chart.Settings(), settings);
  // The counts run over four dialogs, two accepted and two cancelled. Updates are expected to
  // match the accepted ones.
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(applied, 1);

  const auto dialogs = presenter->Dialogs();
  // ASSERT rather than EXPECT, because the lines below index up to the fourth dialog.
  ASSERT_EQ(dialogs.size(), 4u);
  EXPECT_EQ(dialogs[0].Title, "Chart wizard");
  EXPECT_EQ(dialogs[0].Buttons.size(), 5u);
  EXPECT_EQ(dialogs[3].Title, "Chart designer");
  EXPECT_THAT(dialogs[3].Text, HasSubstr("Title: Edited"));
}

TEST(ChartState, SavesAndLoadsTheWholeChart) {
  ChartSurface chart;
  Fill(chart, 5);
  const std::string state = chart.SaveState();
  EXPECT_EQ(state.substr(0, 4), "NCHS");
  // The state is padded to a multiple of eight bytes and ends in at least two zeros. HexToTemplate
  // relies on that: it drops the last two pairs, which are two bytes, without decoding them.
  EXPECT_EQ(state.size() % 8, 0u);
  EXPECT_EQ(state.substr(state.size() - 2), std::string(2, '\0'));

  ChartSurface copy;
  int32_t updates = 0;
  copy.OnChartUpdated([&] { ++updates; });
  copy.LoadState(state);
  EXPECT_EQ(updates, 1);
  // Saving the copy again must give the same bytes, which compares everything the state holds at
  // once. The checks below show that particular settings are really part of it.
  EXPECT_EQ(copy.SaveState(), state);
  EXPECT_EQ(copy.chartType(), chBar3D);
  EXPECT_TRUE(copy.Stacking());
  EXPECT_EQ(copy.TitleText(), "Traffic");
  EXPECT_EQ(copy.RowLabel(5, 1), "t5");
  // The point keeps its value next to the empty mark.
  EXPECT_EQ(copy.Data(3, 2), (ChartPoint{-3.0, true}));
  EXPECT_TRUE(copy.Series(1).Hide);
  EXPECT_TRUE(copy.Series(2).SecondaryAxis);
  EXPECT_EQ(copy.Axis(axCategory).LabelSpacing, 6);
  EXPECT_EQ(copy.Part(cpPlot).Colour, 0xE8BBA4u);
  EXPECT_EQ(copy.Part(cpTitle).Font, (ChartFont{"Arial", 10, 1}));
}

// Rewrites the header's checksum after a change to the body, so that the
// loader's own checks are what refuses it.
std::string WithChecksum(std::string block) {
  // The header takes 16 bytes, with the body's length at offset 8 and its checksum at offset 12,
  // both little-endian. The body follows, and padding comes after it.
  const uint32_t length = runtime::DecodeLittleEndian32(std::string_view(block).substr(8, 4));
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t k = 16; k < 16 + length; ++k) {
    crc ^= static_cast<uint8_t>(block[k]);
    // Bitwise CRC-32, lowest bit first, starting from all ones and inverted at the end. It covers
    // the body alone, so a change to the header or the padding needs no new checksum.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  const auto bytes = runtime::EncodeLittleEndian32(crc ^ 0xFFFFFFFFu);
  block.replace(12, 4, bytes.data(), 4);
  return block;
}

TEST(ChartState, RefusesBlocksItCannotReadWholeAndKeepsTheChart) {
  ChartSurface source;
  Fill(source, 2);
  const std::string good = source.SaveState();
  // The grid counts sit right after the axes; find them by saving a chart
  // whose counts differ only there.
  const size_t rowsAt = good.find(std::string("\x02\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00", 16));
  ASSERT_NE(rowsAt, std::string::npos);

  // Overwrites four bytes at each offset and renews the checksum, so that the loader gets past it
  // to the check on the changed value.
  auto patched = [&](std::vector<std::pair<size_t, uint32_t>> changes) {
    std::string block = good;
    for (const auto& [at, value] : changes) {
      const auto bytes = runtime::EncodeLittleEndian32(value);
      block.replace(at, 4, bytes.data(), 4);
    }
    return WithChecksum(block);
  };
  struct Case {
    const char* name;
    std::string block;
    const char* why;
  };
  std::string flipped = good;
  // Byte 20 lies in the body and the checksum is left alone, so the mismatch is what refuses this
  // block.
  flipped[20] ^= 0x01;
  std::string trailing = good;
  trailing.back() = '\x01';
  // Each case must fail for its own reason, which is why the message is compared and not just the
  // error number. The huge grid has both counts at their limits, so the total is what refuses it,
  // and the 100000 rows are allowed as a count but need more bytes than the block has.
  const std::vector<Case> cases = {
      {"empty", "", "empty"},
      {"one byte", std::string(1, '\x4E'), "not a chart state"},
      {"another program's state", std::string(64, '\x11'), "not a chart state"},
      {"cut short", good.substr(0, good.size() / 2), "runs past the end"},
      {"a changed byte", flipped, "checksum"},
      {"non-zero padding", trailing, "other than zero"},
      {"a later version", [&] {
         std::string block = good;
         block[4] = 2;
         return block;
       }(),
       "version"},
      {"too many rows", patched({{rowsAt + 8, kMaxChartRows + 1}}), "row count"},
      {"too many label levels", patched({{rowsAt, 17}}), "row label levels"},
      {"a huge grid", patched({{rowsAt + 8, kMaxChartRows}, {rowsAt + 12, kMaxChartColumns}}), "more than"},
      {"more rows than bytes", patched({{rowsAt + 8, 100000}}), "runs past the end"},
      {"an unknown chart type", patched({{16, 7}}), "chart type"},
  };
  for (const Case& c : cases) {
    ChartSurface chart;
    // Three rows, unlike the two in the blocks, so a load that stopped halfway would show in the
    // comparison at the end.
    Fill(chart, 3);
    const std::string before = chart.SaveState();
    try {
      chart.LoadState(c.block);
      ADD_FAILURE() << c.name << " was loaded";
    } catch (const runtime::ComError& error) {
      EXPECT_EQ(error.Number(), ChartSurface::errBadChartState) << c.name;
      EXPECT_THAT(error.Description(), HasSubstr(c.why)) << c.name;
    }
    EXPECT_EQ(chart.SaveState(), before) << c.name;
  }
}

TEST(ChartTemplate, HoldsTwentyFourRowsWhileTheChartKeepsAll) {
  ChartSurface chart;
  Fill(chart, 30);
  // Switched on beforehand so that the check below can tell that TemplateToHex puts it back.
  chart.Repaint(true);
  std::string text;
  TemplateToHex(chart, text);
  EXPECT_EQ(chart.RowCount(), 30);
  EXPECT_EQ(chart.RowLabel(30, 1), "t30");
  EXPECT_TRUE(chart.Repaint());
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);

  ChartSurface loaded;
  EXPECT_TRUE(HexToTemplate(loaded, text));
  EXPECT_EQ(loaded.RowCount(), 24);
  EXPECT_EQ(loaded.RowLabel(24, 1), "t24");
  EXPECT_EQ(loaded.TitleText(), "Traffic");

  ChartSurface lower;
  std::string lowerText = text;
  for (char& c : lowerText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(HexToTemplate(lower, lowerText));
  EXPECT_EQ(lower.SaveState(), loaded.SaveState());

  // A trailing odd character is ignored.
  ChartSurface odd;
  EXPECT_TRUE(HexToTemplate(odd, text + "7"));
  EXPECT_EQ(odd.SaveState(), loaded.SaveState());
}

TEST(ChartTemplate, ShortTextsLoadNothingAndSixCharactersAreRefusedAsNoState) {
  const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  // Five characters make two whole pairs, and the last two pairs are skipped, so nothing is
  // decoded and the call still returns true.
  for (const char* text : {"", "4", "4E43", "4E434"}) {
    ChartSurface chart;
    Fill(chart, 2);
    const std::string before = chart.SaveState();
    EXPECT_TRUE(HexToTemplate(chart, text)) << text;
    EXPECT_EQ(chart.SaveState(), before) << text;
  }
  ChartSurface chart;
  Fill(chart, 2);
  const std::string before = chart.SaveState();
  try {
    // Three pairs less the last two leave 4E. It is valid hexadecimal, so the loader refuses it
    // and no information box appears.
    HexToTemplate(chart, "4E4300");  // one byte reaches the loader
    ADD_FAILURE() << "one byte was loaded";
  } catch (const runtime::ComError& error) {
    EXPECT_EQ(error.Number(), ChartSurface::errBadChartState);
    EXPECT_THAT(error.Description(), HasSubstr("not a chart state"));
  }
  EXPECT_EQ(chart.SaveState(), before);
  EXPECT_TRUE(presenter->Dialogs().empty());
}

TEST(ChartTemplate, ABadPairIsReportedAndTheShiftedStateRefused) {
  const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  ChartSurface source;
  Fill(source, 3);
  std::string text;
  TemplateToHex(source, text);
  // Two characters make a pair, so offset 40 is pair 20 and offset 60 is pair 30. The box must
  // name the first of them.
  text.replace(40, 2, "G!");
  text.replace(60, 2, "zz");

  ChartSurface chart;
  Fill(chart, 5);
  const std::string before = chart.SaveState();
  EXPECT_THROW(HexToTemplate(chart, text), runtime::ComError);
  EXPECT_EQ(chart.SaveState(), before);
  const auto dialogs = presenter->Dialogs();
  ASSERT_EQ(dialogs.size(), 1u) << "the first bad pair refuses the template";
  EXPECT_EQ(dialogs[0].Text, "Pos = 20,Byte=G!");
  EXPECT_EQ(dialogs[0].Icon, runtime::ui::vbInformation);

  // A large template of bad pairs asks once, not once per pair.
  const std::string bad(400000, 'z');
  EXPECT_EQ(runtime::testing::ErrorRaisedBy([&] { HexToTemplate(chart, bad); }).Number(),
            ChartSurface::errBadChartState);
  // One box from the template above and one from this one.
  EXPECT_EQ(presenter->Dialogs().size(), 2u);
  EXPECT_EQ(chart.SaveState(), before);
}

TEST(ChartTemplate, PaddingBeyondTheGranuleStillLoads) {
  ChartSurface source;
  Fill(source, 4);
  const std::string state = source.SaveState();
  ChartSurface chart;
  // More zero bytes than the two the text drops: a larger allocation.
  EXPECT_TRUE(HexToTemplate(chart, Hex(state + std::string(16, '\0'))));
  EXPECT_EQ(chart.SaveState(), state);
}

}  // namespace
}  // namespace plotpanel
