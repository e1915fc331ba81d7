// The built-in registry of downloadable fonts, kept as the JSON text the program ships.

#include "pptd_core/fonts/font_registry_data.hpp"

namespace pptd {

const std::string_view kFontRegistryJson = R"pptd([
 {
  "value": "Liter",
  "aliasList": [
   "Liter"
  ],
  "embed": "Liter",
  "file": "Liter.fntdata",
  "ttf": "01-Liter.ttf",
  "family": "Liter"
 },
 {
  "value": "HedvigLettersSans",
  "aliasList": [
   "Hedvig Letters Sans",
   "HedvigLettersSans"
  ],
  "embed": "Hedvig Letters Sans",
  "file": "HedvigLettersSans.fntdata",
  "ttf": "02-HedvigLettersSans.ttf",
  "family": "Hedvig Letters Sans"
 },
 {
  "value": "Oranienbaum",
  "aliasList": [
   "Oranienbaum"
  ],
  "embed": "Oranienbaum",
  "file": "Oranienbaum.fntdata",
  "ttf": "03-Oranienbaum.ttf",
  "family": "Oranienbaum"
 },
 {
  "value": "QuattrocentoSans",
  "aliasList": [
   "Quattrocento Sans",
   "QuattrocentoSans"
  ],
  "embed": "Quattrocento Sans",
  "file": "QuattrocentoSans.fntdata",
  "ttf": "04-QuattrocentoSans.ttf",
  "family": "Quattrocento Sans"
 },
 {
  "value": "SortsMillGoudy",
  "aliasList": [
   "Sorts Mill Goudy",
   "SortsMillGoudy"
  ],
  "embed": "Sorts Mill Goudy",
  "file": "SortsMillGoudy.fntdata",
  "ttf": "05-SortsMillGoudy.ttf",
  "family": "Sorts Mill Goudy"
 },
 {
  "value": "Unna",
  "aliasList": [
   "Unna"
  ],
  "embed": "Unna",
  "file": "Unna.fntdata",
  "ttf": "06-Unna.ttf",
  "family": "Unna"
 },
 {
  "value": "LuckiestGuy",
  "aliasList": [
   "Luckiest Guy",
   "LuckiestGuy"
  ],
  "embed": "Luckiest Guy",
  "file": "LuckiestGuy.fntdata",
  "ttf": "07-LuckiestGuy.ttf",
  "family": "Luckiest Guy"
 },
 {
  "value": "Coda",
  "aliasList": [
   "Coda"
  ],
  "embed": "Coda",
  "file": "Coda.fntdata",
  "ttf": "08-Coda.ttf",
  "family": "Coda"
 },
 {
  "value": "Jersey15",
  "aliasList": [
   "Jersey 15"
  ],
  "embed": "Jersey 15",
  "file": "Jersey15.fntdata",
  "ttf": "09-Jersey15.ttf",
  "family": "Jersey 15"
 },
 {
  "value": "PressStart2P",
  "aliasList": [
   "Press Start 2P",
   "PressStart2P"
  ],
  "embed": "Press Start 2P",
  "file": "PressStart2P.fntdata",
  "ttf": "10-PressStart2P.ttf",
  "family": "Press Start 2P"
 },
 {
  "value": "Jersey20Charted",
  "aliasList": [
   "Jersey 20 Charted",
   "Jersey20Charted"
  ],
  "embed": "Jersey 20 Charted",
  "file": "Jersey20Charted.fntdata",
  "ttf": "11-Jersey20Charted.ttf",
  "family": "Jersey 20 Charted"
 },
 {
  "value": "MiSans",
  "aliasList": [
   "MiSans LC",
   "等线",
   "MiSans"
  ],
  "embed": "MiSans",
  "file": "MiSans.fntdata",
  "ttf": "12-MiSans.ttf",
  "family": "MiSans"
 },
 {
  "value": "Noto Sans SC",
  "aliasList": [
   "思源黑体",
   "SourceHanSans",
   "Noto Sans",
   "Noto Sans SC",
   "黑体",
   "SimHei"
  ],
  "embed": "Noto Sans SC",
  "file": "Noto Sans SC.fntdata",
  "ttf": "13-Noto-Sans-SC.ttf",
  "family": "Noto Sans SC"
 },
 {
  "value": "思源宋体",
  "aliasList": [
   "思源宋体",
   "SourceHanSerif",
   "siyuanSongti",
   "宋体",
   "SimSun"
  ],
  "embed": "思源宋体",
  "file": "思源宋体.fntdata",
  "ttf": "14-SourceHanSerif.ttf",
  "family": "Source Han Serif CN VF"
 },
 {
  "value": "阿里妈妈刀隶体",
  "aliasList": [
   "阿里妈妈刀隶",
   "alimamadaoliti"
  ],
  "embed": "阿里妈妈刀隶体",
  "file": "阿里妈妈刀隶体.fntdata",
  "ttf": "15-AlimamaDaoLiTi.ttf",
  "family": "Alimama DaoLiTi"
 },
 {
  "value": "站酷文艺体",
  "aliasList": [
   "站酷文艺",
   "zhankuwenyiti"
  ],
  "embed": "站酷文艺体",
  "file": "站酷文艺体.fntdata",
  "ttf": "18-ZCOOLWenYi.ttf",
  "family": "zcoolwenyiti"
 },
 {
  "value": "站酷庆科黄油体",
  "aliasList": [
   "站酷庆科黄油",
   "ZCOOL QingKe HuangYou",
   "ZCOOLQingKeHuangYou",
   "zhankuQingkeHuangyou"
  ],
  "embed": "ZCOOL QingKe HuangYou",
  "file": "站酷庆科黄油体.fntdata",
  "ttf": "19-ZCOOLQingKeHuangYou.ttf",
  "family": "ZCOOL QingKe HuangYou"
 },
 {
  "value": "飞波正点体",
  "aliasList": [
   "飞波正点",
   "feibozhengdianti"
  ],
  "embed": "飞波正点体",
  "file": "飞波正点体.fntdata",
  "ttf": "20-FeiboZhengDian.ttf",
  "family": "Feibo Zheng Dots"
 },
 {
  "value": "程荣光刻楷",
  "aliasList": [
   "程荣光刻楷",
   "chengrengguangkekai",
   "楷体",
   "KaiTi"
  ],
  "embed": "程荣光刻楷",
  "file": "程荣光刻楷.fntdata",
  "ttf": "21-ChengRongGuangKeKai.ttf",
  "family": "程荣光刻楷"
 },
 {
  "value": "得意黑",
  "aliasList": [
   "得意黑",
   "Smiley Sans",
   "deyihei"
  ],
  "embed": "得意黑",
  "file": "得意黑.fntdata",
  "ttf": "22-SmileySans.ttf",
  "family": "Smiley Sans"
 },
 {
  "value": "精品点阵体",
  "aliasList": [
   "精品点阵体9×9 1.6",
   "Fusion Pixel 9x9",
   "jingpindianzhenTi"
  ],
  "embed": "BoutiqueBitmap9x9 1.6 R",
  "file": "精品点阵体.fntdata",
  "ttf": "23-FusionPixel.ttf",
  "family": "BoutiqueBitmap9x9 1.6"
 },
 {
  "value": "Long Cang",
  "aliasList": [
   "Long Cang",
   "LongCang",
   "龙藏体"
  ],
  "embed": "Long Cang",
  "file": "Long Cang.fntdata",
  "ttf": "24-Long-Cang.ttf",
  "family": "Long Cang"
 },
 {
  "value": "LXGW Bright",
  "aliasList": [
   "LXGW Bright",
   "LXGWBright",
   "霞鹜文楷",
   "仿宋",
   "FangSong"
  ],
  "embed": "LXGW Bright",
  "file": "LXGW Bright.fntdata",
  "ttf": "25-LXGW-Bright.ttf",
  "family": "LXGW Bright"
 },
 {
  "value": "ZCOOL KuaiLe",
  "aliasList": [
   "ZCOOL KuaiLe",
   "ZCOOLKuaiLe",
   "站酷快乐体"
  ],
  "embed": "ZCOOL KuaiLe",
  "file": "ZCOOL KuaiLe.fntdata",
  "ttf": "26-ZCOOL-KuaiLe.ttf",
  "family": "ZCOOL KuaiLe"
 }
])pptd";

}  // namespace pptd
