/*
 * Builds the segmentation report as one HTML page with its style sheet and SVG charts inline, so
 * that it needs no other file to display. FormatReportPage appends the sections in reading order
 * to a single string, and the helpers each return a finished fragment for it. Names and texts that
 * come from the data or the options pass through Escape on their way in, while numbers are
 * formatted by Fmt, Figure or std::to_string. The solutions are expected in ascending k, as each
 * is set against the one before it.
 */
#include "cli/output/report_page.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "report/number_format.h"

namespace {

// Leaves of the dendrogram at most: the top of the tree, its lower
// subtrees drawn as one leaf each with their size.
constexpr int32_t kDendrogramLeaves = 30;

// Each wide character is cut to one char, which keeps the text intact for ASCII such as formatted
// numbers, but not for general text.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// printf-style formatting of one double in the classic locale.
std::string Fmt(const wchar_t* format, double value) { return Narrow(FormatDouble(format, value)); }

// Works in one pass over the input, so the ampersands it adds are not escaped again. Apostrophes
// stay as they are, so the result belongs in element text or in attributes with double quotes.
// Bytes of UTF-8 sequences pass through unchanged.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Writes the low 24 bits as six digits, highest first and with leading zeros: 0x00A0FF gives
// "#00a0ff".
std::string Hex(unsigned colour) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "#";
  for (int shift = 20; shift >= 0; shift -= 4) out += digits[(colour >> shift) & 0xF];
  return out;
}

// A figure for a table cell: about four significant digits, "-" for none.
std::string Figure(double value) {
  // NaN and infinity are handled first, as the magnitude tests below suit finite values only.
  // Decimals shrink as the value grows: 12.346 gives "12.35", 1234.6 gives "1235" and 0.0004 gives
  // "4.000e-04". Zero is kept out of the exponent form and gives "0.000".
  if (std::isnan(value)) return "-";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  const double magnitude = std::fabs(value);
  if (magnitude != 0.0 && (magnitude >= 1e6 || magnitude < 1e-3)) return Fmt(L"%.3e", value);
  if (magnitude >= 1000) return Fmt(L"%.0f", value);
  if (magnitude >= 100) return Fmt(L"%.1f", value);
  if (magnitude >= 10) return Fmt(L"%.2f", value);
  return Fmt(L"%.3f", value);
}

// The heat map's colour of a standardised difference z: blue below the
// whole sample, red above, white at it, full colour from |z| = 2.
std::string HeatColour(double z) {
  // Grey marks a cell without a defined difference, to tell it from white, which means no
  // difference.
  if (std::isnan(z)) return "#f2f2f2";
  // Each channel moves from 255 towards the end colour by the share |t|. For z = -1 the share is
  // 0.5, and the channels 0x3B, 0x6F and 0xB6 become 157, 183 and 219, which is "#9db7db".
  const double t = std::clamp(z / 2.0, -1.0, 1.0);
  const unsigned to = t < 0 ? 0x3B6FB6 : 0xC8453A;
  const double a = std::fabs(t);
  unsigned colour = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const double channel = 255.0 + (static_cast<double>((to >> shift) & 0xFF) - 255.0) * a;
    colour |= static_cast<unsigned>(std::lround(channel)) << shift;
  }
  return Hex(colour);
}

// The class names here are the ones the functions below write, so a rename has to be made in both
// places. The text goes into the style element unescaped. The print rules ask the browser to keep
// background colours, without which the heat map could print blank, and to avoid breaking charts
// and tables across pages.
const char kStyle[] = R"(
:root { --ink: #1d2733; --muted: #5f6b78; --rule: #d5dbe1; --band: #f5f7f9; }
* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, Helvetica, sans-serif; color: var(--ink);
       margin: 0 auto; max-width: 1100px; padding: 24px 32px 48px; line-height: 1.4; font-size: 14px; }
h1 { font-size: 26px; margin: 0 0 4px; }
h2 { font-size: 19px; margin: 32px 0 10px; padding-bottom: 4px; border-bottom: 2px solid var(--ink); }
h3 { font-size: 15px; margin: 18px 0 8px; color: var(--muted); }
p.sub { color: var(--muted); margin: 0 0 16px; }
table { border-collapse: collapse; margin: 6px 0 12px; }
th, td { padding: 3px 8px; border-bottom: 1px solid var(--rule); text-align: right; white-space: nowrap; }
th { background: var(--band); font-weight: 600; }
td.name, th.name { text-align: left; }
table.kv td { text-align: left; }
table.kv td:first-child { color: var(--muted); padding-right: 18px; }
table.heat td.cell { min-width: 64px; border: 1px solid #fff; }
table.heat td.all { border-left: 2px solid var(--ink); }
.charts { display: flex; flex-wrap: wrap; gap: 12px; }
.chart { border: 1px solid var(--rule); padding: 4px; }
.note { color: var(--muted); font-size: 12px; }
.legend span { display: inline-block; width: 26px; height: 12px; vertical-align: middle; }
pre { background: var(--band); padding: 12px; font-size: 11px; line-height: 1.25; overflow-x: auto;
      border: 1px solid var(--rule); }
@media print {
  body { max-width: none; padding: 0; font-size: 10pt; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  h2 { break-after: avoid; }
  section.solution, .chart, table { break-inside: avoid; }
  pre { white-space: pre-wrap; font-size: 7.5pt; border: none; }
}
@page { margin: 14mm; }
)";

// A small line chart of values by k; points without a value are left out.
std::string LineChart(const std::string& title, const std::vector<int32_t>& ks,
                      const std::vector<double>& values, bool percent) {
  // The margins hold the value labels on the left, the title on top and the group numbers below;
  // the plot itself is 194 by 116 units. values must run parallel to ks, and ks must ascend, since
  // its ends set the horizontal scale.
  const double W = 250, H = 170, left = 46, right = 10, top = 26, bottom = 28;
  std::vector<double> shown;
  for (double v : values)
    if (std::isfinite(v)) shown.push_back(v);
  std::string svg = "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Fmt(L"%.0f", W) +
                    "\" height=\"" + Fmt(L"%.0f", H) + "\" viewBox=\"0 0 " + Fmt(L"%.0f", W) + " " +
                    Fmt(L"%.0f", H) + "\" role=\"img\" aria-label=\"" + Escape(title) + "\">";
  svg += "<text x=\"8\" y=\"16\" font-size=\"12\" font-weight=\"600\" fill=\"#1d2733\">" + Escape(title) + "</text>";
  // An empty frame with a message is still drawn, so the row of charts keeps its shape when a
  // measure has no values.
  if (shown.empty() || ks.empty()) {
    svg += "<text x=\"" + Fmt(L"%.0f", W / 2) + "\" y=\"" + Fmt(L"%.0f", H / 2) +
           "\" font-size=\"11\" text-anchor=\"middle\" fill=\"#5f6b78\">does not apply</text></svg>";
    return svg;
  }
  double lo = *std::min_element(shown.begin(), shown.end());
  double hi = *std::max_element(shown.begin(), shown.end());
  // Equal values would leave a range of zero and make Y divide by it, so the range is widened. A
  // lone value of 0.8 gets the limits 0.3 and 1.3.
  if (hi - lo < 1e-12 * std::max(1.0, std::fabs(hi))) {
    lo -= std::max(0.5, std::fabs(lo) * 0.1);
    hi += std::max(0.5, std::fabs(hi) * 0.1);
  }
  // Eight per cent of space on either side keeps the points off the frame: 10 to 20 becomes 9.2 to
  // 20.8.
  const double pad = (hi - lo) * 0.08;
  lo -= pad;
  hi += pad;
  const int32_t k0 = ks.front(), k1 = ks.back();
  // A single k is put in the middle, which also avoids dividing by zero. For k from 2 to 6, k = 4
  // lies at 46 + 194 / 2 = 143.
  const auto X = [&](int32_t k) {
    return k1 == k0 ? left + (W - left - right) / 2
                    : left + (W - left - right) * (k - k0) / static_cast<double>(k1 - k0);
  };
  // SVG's y grows downwards, so the highest value maps to the top margin and the lowest to the
  // bottom axis.
  const auto Y = [&](double v) { return top + (H - top - bottom) * (hi - v) / (hi - lo); };
  const auto label = [&](double v) { return percent ? Fmt(L"%.0f%%", v * 100) : Figure(v); };
  // Axes and the lowest and highest value.
  svg += "<line x1=\"" + Fmt(L"%.1f", left) + "\" y1=\"" + Fmt(L"%.1f", top) + "\" x2=\"" + Fmt(L"%.1f", left) +
         "\" y2=\"" + Fmt(L"%.1f", H - bottom) + "\" stroke=\"#9aa5b1\"/>";
  svg += "<line x1=\"" + Fmt(L"%.1f", left) + "\" y1=\"" + Fmt(L"%.1f", H - bottom) + "\" x2=\"" +
         Fmt(L"%.1f", W - right) + "\" y2=\"" + Fmt(L"%.1f", H - bottom) + "\" stroke=\"#9aa5b1\"/>";
  // Taking the padding off again labels the real lowest and highest value. For a range widened
  // above, the labels show the widened limits instead.
  for (double v : {lo + pad, hi - pad})
    svg += "<text x=\"" + Fmt(L"%.1f", left - 4) + "\" y=\"" + Fmt(L"%.1f", Y(v) + 4) +
           "\" font-size=\"10\" text-anchor=\"end\" fill=\"#5f6b78\">" + label(v) + "</text>";
  for (int32_t k : ks)
    svg += "<text x=\"" + Fmt(L"%.1f", X(k)) + "\" y=\"" + Fmt(L"%.1f", H - bottom + 14) +
           "\" font-size=\"10\" text-anchor=\"middle\" fill=\"#5f6b78\">" + std::to_string(k) + "</text>";
  svg += "<text x=\"" + Fmt(L"%.1f", W - right) + "\" y=\"" + Fmt(L"%.1f", H - 3) +
         "\" font-size=\"10\" text-anchor=\"end\" fill=\"#5f6b78\">groups</text>";
  // The first point drawn starts the path with M and later ones add L, so the line runs straight
  // across a point without a value. With one point the path draws nothing and just its circle
  // shows.
  std::string path;
  for (size_t i = 0; i < ks.size(); ++i) {
    if (!std::isfinite(values[i])) continue;
    path += (path.empty() ? "M" : " L") + Fmt(L"%.1f", X(ks[i])) + " " + Fmt(L"%.1f", Y(values[i]));
  }
  svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + Hex(kPageLineColour) + "\" stroke-width=\"2\"/>";
  // The circles come after the line so that they lie on top of it; their title elements give the
  // value as a tooltip.
  for (size_t i = 0; i < ks.size(); ++i) {
    if (!std::isfinite(values[i])) continue;
    svg += "<circle cx=\"" + Fmt(L"%.1f", X(ks[i])) + "\" cy=\"" + Fmt(L"%.1f", Y(values[i])) +
           "\" r=\"4.5\" fill=\"" + Hex(kPageLineColour) + "\"><title>" + std::to_string(ks[i]) + " groups: " +
           label(values[i]) + "</title></circle>";
  }
  return svg + "</svg>";
}

// Memberships count from 0, and a negative one marks a case in no group. Such cases are left out,
// so the sizes can add up to fewer than the number of cases.
std::vector<int64_t> Sizes(const CSolutionResult& s) {
  std::vector<int64_t> sizes(static_cast<size_t>(s.k), 0);
  for (int32_t i = 0; i < s.memberships.Size(); ++i)
    if (s.memberships[i] >= 0) ++sizes[static_cast<size_t>(s.memberships[i])];
  return sizes;
}

std::string SizeBars(const CSolutionResult& s) {
  const std::vector<int64_t> sizes = Sizes(s);
  // Cases in no group count in the total, so the percentages need not reach 100: with 100 cases of
  // which 10 are in no group, a segment of 45 shows 45.0%.
  const double total = static_cast<double>(s.memberships.Size());
  // Taking at least 1 keeps the bar width defined when all groups are empty. The solution must
  // have at least one group, or there is no largest element to read.
  const int64_t largest = std::max<int64_t>(1, *std::max_element(sizes.begin(), sizes.end()));
  const double rowHeight = 20, labelWidth = 90, barWidth = 420;
  const double H = rowHeight * s.k + 8;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"" + Fmt(L"%.0f", H) +
                    "\" role=\"img\" aria-label=\"segment sizes\">";
  for (int32_t g = 0; g < s.k; ++g) {
    const double y = 4 + rowHeight * g;
    // Bars are scaled to the largest segment, not to the total: sizes 50 and 25 give widths of 420
    // and 210.
    const double w = barWidth * static_cast<double>(sizes[static_cast<size_t>(g)]) / static_cast<double>(largest);
    svg += "<text x=\"0\" y=\"" + Fmt(L"%.1f", y + 14) + "\" font-size=\"12\" fill=\"#1d2733\">Segment " +
           std::to_string(g + 1) + "</text>";
    svg += "<rect x=\"" + Fmt(L"%.0f", labelWidth) + "\" y=\"" + Fmt(L"%.1f", y + 2) + "\" width=\"" +
           Fmt(L"%.1f", w) + "\" height=\"" + Fmt(L"%.0f", rowHeight - 5) + "\" fill=\"" + Hex(kPageBarColour) + "\"/>";
    svg += "<text x=\"" + Fmt(L"%.1f", labelWidth + w + 6) + "\" y=\"" + Fmt(L"%.1f", y + 14) +
           "\" font-size=\"12\" fill=\"#1d2733\">" + std::to_string(sizes[static_cast<size_t>(g)]) + " (" +
           Fmt(L"%.1f", total > 0 ? 100.0 * static_cast<double>(sizes[static_cast<size_t>(g)]) / total : 0.0) +
           "%)</text>";
  }
  return svg + "</svg>";
}

// The profile of one solution: one row per numeric variable and per level,
// one column per segment and the whole sample.
std::string HeatMap(const CDeliverable& d, const CSolutionResult& s) {
  // Relies on the order of the profile rows: those of one k stand together, as k + 1 blocks of
  // equal length, one per segment and the whole sample last. Row j of each block describes the
  // same variable or level. A change to that order would put figures in the wrong cells without
  // any error.
  const CProfiles& p = d.profiles;
  size_t first = 0;
  while (first < p.rows.size() && p.rows[first].k != s.k) ++first;
  size_t end = first;
  while (end < p.rows.size() && p.rows[end].k == s.k) ++end;
  // Without rows for this k there is no table, and the division below is not reached.
  if (end == first) return "";
  // With k = 3 and 20 rows each block has 5, so the whole sample's rows start at first + 15.
  const size_t perSegment = (end - first) / static_cast<size_t>(s.k + 1);
  const std::vector<int64_t> sizes = Sizes(s);
  std::string html = "<table class=\"heat\"><tr><th class=\"name\">Variable</th><th class=\"name\">Level</th>";
  for (int32_t g = 1; g <= s.k; ++g) html += "<th>Segment " + std::to_string(g) + "</th>";
  html += "<th class=\"all\">All</th></tr><tr><td class=\"name\">Cases</td><td></td>";
  for (int32_t g = 0; g < s.k; ++g) html += "<td>" + std::to_string(sizes[static_cast<size_t>(g)]) + "</td>";
  // This counts all cases, including those in no group, so it can exceed the sum of the segments.
  html += "<td class=\"all\">" + std::to_string(s.memberships.Size()) + "</td></tr>";
  for (size_t j = 0; j < perSegment; ++j) {
    const CProfileRow& all = p.rows[first + static_cast<size_t>(s.k) * perSegment + j];
    const CProfileColumn& column = p.columns[static_cast<size_t>(all.column)];
    // A negative level marks the row of a numeric variable, which has a mean and no level name to
    // look up.
    const bool numeric = all.level < 0;
    html += "<tr><td class=\"name\">" + Escape(column.name) + "</td><td class=\"name\">" +
            (numeric ? std::string() : Escape(column.levels[static_cast<size_t>(all.level)])) + "</td>";
    for (int32_t g = 0; g <= s.k; ++g) {
      const CProfileRow& r = p.rows[first + static_cast<size_t>(g) * perSegment + j];
      // Stays NaN, and so grey, when the whole sample shows no spread and the difference cannot be
      // standardised.
      double z = std::nan("");
      std::string text;
      if (numeric) {
        text = Figure(r.mean);
        if (all.sd > 0) z = (r.mean - all.mean) / all.sd;
      } else {
        text = std::isnan(r.share) ? "-" : Fmt(L"%.1f%%", r.share * 100.0);
        // The standard deviation of an indicator with share p is the root of p(1 - p). With 0.2 in
        // the whole sample it is 0.4, so a segment share of 0.6 gives z = 1.
        const double spread = std::sqrt(all.share * (1.0 - all.share));
        if (spread > 0) z = (r.share - all.share) / spread;
      }
      // The last column is the whole sample itself, the reference for the colours, and so has
      // none.
      if (g == s.k)
        html += "<td class=\"cell all\">" + text + "</td>";
      else
        html += "<td class=\"cell\" style=\"background:" + HeatColour(z) + "\">" + text + "</td>";
    }
    html += "</tr>";
  }
  return html + "</table>";
}

// Cross-tabulation of the solution with a group fewer (rows) against s.
std::string Split(const CSolutionResult& previous, const CSolutionResult& s) {
  // Keys are memberships plus 1, which turns the -1 of a case in no group into 0 and the others
  // into the segment numbers shown. Both solutions must cover the same cases in the same order.
  std::map<std::pair<int32_t, int32_t>, int64_t> table;
  for (int32_t i = 0; i < s.memberships.Size(); ++i)
    ++table[{previous.memberships[i] + 1, s.memberships[i] + 1}];
  // The "none" row and column appear together as soon as either solution leaves a case without a
  // group; otherwise the table starts at segment 1.
  bool outliers = false;
  for (const auto& [cell, n] : table) outliers = outliers || cell.first == 0 || cell.second == 0;
  const int32_t from = outliers ? 0 : 1;
  std::string html = "<table><tr><th class=\"name\">" + std::to_string(previous.k) + " \xE2\x86\x92 " +
                     std::to_string(s.k) + "</th>";
  for (int32_t c = from; c <= s.k; ++c) html += "<th>" + (c == 0 ? std::string("none") : std::to_string(c)) + "</th>";
  html += "</tr>";
  for (int32_t r = from; r <= previous.k; ++r) {
    html += "<tr><th class=\"name\">" + (r == 0 ? std::string("none") : "Segment " + std::to_string(r)) + "</th>";
    for (int32_t c = from; c <= s.k; ++c) {
      // A pair that never occurs has no entry in the map and is drawn as a muted dot, so that the
      // real flows stand out.
      const auto it = table.find({r, c});
      const int64_t n = it == table.end() ? 0 : it->second;
      html += n == 0 ? "<td class=\"note\">&middot;</td>" : "<td><b>" + std::to_string(n) + "</b></td>";
    }
    html += "</tr>";
  }
  return html + "</table>";
}

// The top of the agglomeration: the last merges down to kDendrogramLeaves
// subtrees, each drawn as a leaf with its number of cases.
std::string Dendrogram(const std::vector<CMergeStep>& merges) {
  // N cases take N - 1 merges. Ids below N are single cases, and id N + i is the subtree made by
  // merge i.
  const int32_t N = static_cast<int32_t>(merges.size()) + 1;
  const int32_t leaves = std::min(N, kDendrogramLeaves);
  // With 100 cases and 30 leaves this is 70, so merges 70 to 98 are drawn: 29 of them, one fewer
  // than the leaves.
  const int32_t firstDrawn = N - leaves;  // merges from this one on are drawn
  std::vector<int32_t> order;             // leaf ids, left to right
  // Walks down from a subtree and stops at a case or at a merge too early to be drawn, which
  // becomes a leaf. Listing the first child's leaves before the second's keeps each subtree's
  // leaves side by side, so the brackets do not cross. std::function lets the lambda call itself.
  std::function<void(int32_t)> visit = [&](int32_t id) {
    if (id >= N && id - N >= firstDrawn) {
      visit(merges[static_cast<size_t>(id - N)].first);
      visit(merges[static_cast<size_t>(id - N)].second);
    } else {
      order.push_back(id);
    }
  };
  // The last merge, N - 2, has the id 2N - 2 and holds all cases.
  visit(2 * N - 2);
  // The maximum is taken over all drawn merges rather than from the last one, because with some
  // linkages a later merge can have a smaller distance.
  double top = 0;
  for (int32_t i = firstDrawn; i < N - 1; ++i) top = std::max(top, merges[static_cast<size_t>(i)].distance);
  // If all drawn distances are zero, a height of 1 stands in so that Y does not divide by zero.
  if (!(top > 0)) top = 1;
  const double W = 1000, H = 320, left = 50, bottom = 40, head = 16;
  const double step = (W - left - 10) / leaves;
  std::map<int32_t, std::pair<double, double>> at;  // id -> (x, height)
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" viewBox=\"0 0 " + Fmt(L"%.0f", W) + " " +
                    Fmt(L"%.0f", H) + "\" role=\"img\" aria-label=\"dendrogram\">";
  const auto Y = [&](double h) { return head + (H - head - bottom) * (1.0 - h / top); };
  for (size_t i = 0; i < order.size(); ++i) {
    const int32_t id = order[i];
    const double x = left + step * (static_cast<double>(i) + 0.5);
    // A leaf is drawn from height 0 even when it is a whole subtree whose own merges took place
    // higher up.
    at[id] = {x, 0.0};
    const int32_t size = id < N ? 1 : merges[static_cast<size_t>(id - N)].size;
    svg += "<text x=\"" + Fmt(L"%.1f", x) + "\" y=\"" + Fmt(L"%.1f", H - bottom + 14) +
           "\" font-size=\"10\" text-anchor=\"middle\" fill=\"#5f6b78\">" + std::to_string(size) + "</text>";
  }
  svg += "<text x=\"" + Fmt(L"%.1f", left) + "\" y=\"" + Fmt(L"%.1f", H - 6) +
         "\" font-size=\"10\" fill=\"#5f6b78\">cases under each leaf</text>";
  // Merges must be drawn in this order, as each looks up the positions of its two children. A
  // child not yet placed would be silently inserted at (0, 0) by the map's operator.
  for (int32_t i = firstDrawn; i < N - 1; ++i) {
    const CMergeStep& m = merges[static_cast<size_t>(i)];
    const auto [x1, h1] = at[m.first];
    const auto [x2, h2] = at[m.second];
    const double h = m.distance;
    // One bracket per merge: up from the first child to the merge's height, across, and down to
    // the second child.
    svg += "<path d=\"M" + Fmt(L"%.1f", x1) + " " + Fmt(L"%.1f", Y(h1)) + " V" + Fmt(L"%.1f", Y(h)) + " H" +
           Fmt(L"%.1f", x2) + " V" + Fmt(L"%.1f", Y(h2)) + "\" fill=\"none\" stroke=\"" + Hex(kPageBarColour) +
           "\" stroke-width=\"1.5\"/>";
    // The new subtree stands midway between its children, so children at 100 and 140 put it at
    // 120, where the next bracket up starts.
    at[N + i] = {(x1 + x2) / 2, h};
  }
  svg += "<line x1=\"" + Fmt(L"%.1f", left - 6) + "\" y1=\"" + Fmt(L"%.1f", Y(top)) + "\" x2=\"" +
         Fmt(L"%.1f", left - 6) + "\" y2=\"" + Fmt(L"%.1f", Y(0)) + "\" stroke=\"#9aa5b1\"/>";
  for (double h : {0.0, top / 2, top})
    svg += "<text x=\"" + Fmt(L"%.1f", left - 9) + "\" y=\"" + Fmt(L"%.1f", Y(h) + 4) +
           "\" font-size=\"10\" text-anchor=\"end\" fill=\"#5f6b78\">" + Figure(h) + "</text>";
  return svg + "</svg>";
}

// Any name other than the first two is shown as the ensemble.
const char* EngineName(const std::string& engine) {
  if (engine == "kmeans") return "k-means";
  if (engine == "hierarchical") return "hierarchical clustering";
  return "ensemble (consensus) clustering";
}

}  // namespace

std::string FormatReportPage(const CDeliverable& d) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                     "<title>Segmentation report: " + Escape(d.dataFile) + "</title><style>" +
                     std::string(kStyle) + "</style></head><body>\n";
  html += "<header><h1>Segmentation report</h1><p class=\"sub\">" + std::string(EngineName(d.engine)) + " of " +
          Escape(d.dataFile) + ": " + std::to_string(d.casesUsed) + " cases, " + std::to_string(d.labels.size()) +
          " variables, " + std::to_string(d.solutions.size()) + " solutions</p></header>\n";

  html += "<section id=\"run\"><h2>The run</h2><table class=\"kv\">";
  // Both parts are escaped here, so callers pass plain text; text escaped beforehand would show
  // its entities on the page.
  const auto kv = [&](const std::string& name, const std::string& value) {
    html += "<tr><td>" + Escape(name) + "</td><td>" + Escape(value) + "</td></tr>";
  };
  kv("data file", d.dataFile);
  kv("cases", std::to_string(d.casesUsed) + " used, " + std::to_string(d.casesDropped) + " dropped for missing values");
  std::string variables;
  for (const std::string& label : d.labels) variables += (variables.empty() ? "" : ", ") + label;
  kv("variables analysed", variables);
  kv("preparation", d.preparation);
  for (const auto& [name, value] : d.parameters) kv(name, value);
  html += "</table></section>\n";

  // The summary and its charts.
  html += "<section id=\"summary\"><h2>Summary across numbers of groups</h2><table><tr><th>Groups</th>"
          "<th>Reproducibility</th><th>Agreeing</th><th>Within SS</th><th>Lowest SS</th>"
          "<th>Calinski-Harabasz</th><th>Silhouette</th><th>Smallest</th><th>Largest</th></tr>";
  // These lists grow together, one entry per row of the table, because LineChart pairs them by
  // position. A missing measure is therefore entered as NaN rather than left out.
  std::vector<int32_t> ks;
  std::vector<double> reproducibility, within, ch, silhouette;
  bool identical = false;
  for (const CClusterQuality& q : d.summary.quality) {
    // Replication figures are matched by k, not by position, and the pointer stays null for a k
    // that has none; its cells then show "-".
    const CReplicationFigures* f = nullptr;
    for (const CReplicationFigures& r : d.summary.replication)
      if (r.k == q.k) f = &r;
    // Identical starts agree by construction, so their reproducibility is withheld: the cell shows
    // "-", the chart leaves the point out and the Agreeing column says "identical".
    const bool same = f != nullptr && f->identicalStarts;
    identical = identical || same;
    ks.push_back(q.k);
    reproducibility.push_back(f != nullptr && !same ? f->reproducibility : std::nan(""));
    within.push_back(q.withinSS);
    ch.push_back(q.calinskiHarabasz ? *q.calinskiHarabasz : std::nan(""));
    silhouette.push_back(q.silhouette ? *q.silhouette : std::nan(""));
    // A negative agreeing count means the agreement was undefined, as for one group, and shows as
    // "-"; 4 of 5 shows as "4/5".
    html += "<tr><td>" + std::to_string(q.k) + "</td><td>" +
            (std::isfinite(reproducibility.back()) ? Fmt(L"%.1f%%", reproducibility.back() * 100) : "-") +
            "</td><td>" +
            (same ? std::string("identical")
             : f != nullptr && f->replications > 0 && f->agreeing >= 0
                 ? std::to_string(f->agreeing) + "/" + std::to_string(f->replications)
                 : "-") +
            "</td><td>" + Figure(q.withinSS) + "</td><td>" +
            Figure(f != nullptr ? f->lowestWithinSS : std::nan("")) + "</td><td>" + Figure(ch.back()) +
            "</td><td>" + (std::isfinite(silhouette.back()) ? Fmt(L"%.4f", silhouette.back()) : "-") +
            "</td><td>" + std::to_string(q.smallest) + "</td><td>" + std::to_string(q.largest) + "</td></tr>";
  }
  html += "</table>";
  if (identical)
    html += "<p class=\"note\">identical: every replication began from the same deterministic start and "
            "ended the same, so their agreement is no evidence of reproducibility.</p>";
  html += "<p class=\"note\">Within SS, Calinski-Harabasz and silhouette on the data as analysed; Lowest SS "
          "is the lowest within-group sum of squares of any k-means replication.</p>";
  html += "<div class=\"charts\">" + LineChart("Reproducibility", ks, reproducibility, true) +
          LineChart("Within-group SS", ks, within, false) + LineChart("Calinski-Harabasz", ks, ch, false) +
          LineChart("Silhouette", ks, silhouette, false) + "</div></section>\n";

  // One section per solution.
  html += "<p class=\"note legend\">Profiles: each cell holds the segment's mean on the file's scale (a "
          "level's share for a categorical variable), coloured by its distance from the whole sample in "
          "standard deviations: <span style=\"background:" + HeatColour(-2) + "\"></span> 2 below "
          "<span style=\"background:" + HeatColour(0) + ";border:1px solid #d5dbe1\"></span> the same "
          "<span style=\"background:" + HeatColour(2) + "\"></span> 2 above.</p>\n";
  // The cross-tabulation needs the solution with exactly one group fewer. For solutions with 2, 3
  // and 5 groups it appears under 3 alone.
  const CSolutionResult* previous = nullptr;
  for (const CSolutionResult& s : d.solutions) {
    html += "<section class=\"solution\" id=\"k" + std::to_string(s.k) + "\"><h2>" + std::to_string(s.k) +
            " groups</h2><h3>Segment sizes</h3>" + SizeBars(s) + "<h3>Profile</h3>" + HeatMap(d, s);
    if (previous != nullptr && previous->k == s.k - 1)
      html += "<h3>From " + std::to_string(previous->k) + " to " + std::to_string(s.k) +
              " groups (cases by segment)</h3>" + Split(*previous, s);
    html += "</section>\n";
    previous = &s;
  }
  // The number of merges named in the note has to match what Dendrogram draws, one fewer than its
  // leaves: 10 cases give 9 and 50 cases give 29. An analysis without merges gets no section.
  if (!d.merges.empty())
    html += "<section id=\"dendrogram\"><h2>Dendrogram</h2><p class=\"note\">The top of the agglomeration "
            "(the last " + std::to_string(std::min<size_t>(d.merges.size(), kDendrogramLeaves - 1)) +
            " merges); heights are the linkage distances.</p>" + Dendrogram(d.merges) + "</section>\n";
  // The pre element keeps the report's line breaks and column spacing, while escaping stops its
  // characters from being read as markup.
  html += "<section id=\"report\"><h2>The engine's report</h2><pre>" + Escape(d.report) + "</pre></section>\n";
  return html + "</body></html>\n";
}
