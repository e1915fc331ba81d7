// Writes a deck with one chart per slide, made by pptxgenjs: every chart type
// the converter reads and a bar + line combination on two value axes.
// Usage: node make_chart_deck.js out.pptx repo-root
const path = require("path");
const PptxGenJS = require(path.join(process.argv[3], "node_modules/pptxgenjs"));

const pptx = new PptxGenJS();
pptx.layout = "LAYOUT_16x9";
const box = { x: 0.5, y: 0.5, w: 8, h: 4.5 };
const labels = ["North", "South", "East", "West"];
const sales = [
  { name: "Sales (USD)", labels, values: [12, 25.5, 18, 30] },
  { name: "Costs", labels, values: [8, 14, 11.25, 19] },
];

let s = pptx.addSlide();
s.addChart(pptx.ChartType.bar, sales, {
  ...box, barDir: "col", barGapWidthPct: 150, showTitle: true, title: "Revenue", titleFontSize: 18,
  titleColor: "1F4E79", showLegend: true, legendPos: "r", legendFontSize: 10, showValue: true,
  dataLabelFormatCode: "0.0", chartColors: ["4472C4", "ED7D31"], valAxisMinVal: 0, valAxisMaxVal: 40,
  valGridLine: { color: "D9D9D9", size: 1, style: "dash" }, catAxisLabelFontSize: 11,
  valAxisLabelFormatCode: "#,##0", fontFace: "Arial", fill: "F2F2F2", border: { pt: 1, color: "7F7F7F" },
});

s = pptx.addSlide();
s.addChart(pptx.ChartType.bar, sales, { ...box, barDir: "bar", barGrouping: "percentStacked", showLegend: true,
  legendPos: "t", valAxisHidden: true });

s = pptx.addSlide();
s.addChart(pptx.ChartType.line, sales, { ...box, lineSize: 2, lineDataSymbol: "diamond", lineDataSymbolSize: 7,
  lineSmooth: true, lineDash: "dash", showLegend: true, legendPos: "b", showCatAxisTitle: true,
  catAxisTitle: "Region", showValAxisTitle: true, valAxisTitle: "Amount" });

s = pptx.addSlide();
s.addChart(pptx.ChartType.area, sales, { ...box, barGrouping: "stacked", chartColors: ["70AD47", "FFC000"] });

s = pptx.addSlide();
s.addChart(pptx.ChartType.pie, [sales[0]], { ...box, showPercent: true, showLegend: true, legendPos: "l",
  chartColors: ["C00000", "0070C0", "00B050", "7030A0"], firstSliceAng: 90 });

s = pptx.addSlide();
s.addChart(pptx.ChartType.doughnut, [sales[1]], { ...box, holeSize: 60, showLabel: true, showValue: false,
  showPercent: false });

s = pptx.addSlide();
s.addChart(pptx.ChartType.radar, sales, { ...box, radarStyle: "marker", showLegend: true });

s = pptx.addSlide();
s.addChart(pptx.ChartType.scatter, [
  { name: "X", values: [1, 2, 3, 4, 5] },
  { name: "Height", values: [2.5, 3, 4.5, 4, 6] },
  { name: "Width", values: [1, 1.5, 2, 3.5, 3] },
], { ...box, lineSize: 0, lineDataSymbolSize: 8, showLegend: true });

s = pptx.addSlide();
s.addChart(pptx.ChartType.bubble, [
  { name: "X", values: [1, 2, 3, 4] },
  { name: "Market", values: [10, 20, 15, 30], sizes: [4, 8, 2, 6] },
], { ...box, showLegend: true });

s = pptx.addSlide();
s.addChart([
  { type: pptx.ChartType.bar, data: [sales[0]], options: { chartColors: ["4472C4"], barGrouping: "clustered" } },
  { type: pptx.ChartType.line, data: [{ name: "Margin %", labels, values: [0.33, 0.45, 0.375, 0.37] }],
    options: { chartColors: ["C00000"], secondaryValAxis: true, secondaryCatAxis: true } },
], { ...box, showLegend: true, legendPos: "b", valAxes: [
  { showValAxisTitle: true, valAxisTitle: "Sales" },
  { showValAxisTitle: true, valAxisTitle: "Margin", valAxisLabelFormatCode: "0%", valGridLine: { style: "none" } },
], catAxes: [{ catAxisTitle: "Region" }, { catAxisHidden: true }] });

pptx.writeFile({ fileName: process.argv[2] }).catch((e) => { console.error(e); process.exit(1); });
