#include "vexa-slides/usage_texts.hpp"

namespace pptd::cli {

const std::string_view kMainUsage = R"usage(NAME
    vexa-slides - Convert PPTX to PPTD, check PPTD files, and screenshot PPTD slides

USAGE
    vexa-slides <command> [options]

COMMANDS
    convert       Convert a PPTX file to a PPTD directory

    check         Check a directory for PPTD files

    screenshot    Screenshot PPTD slides to PNG files

COMMAND HELP
    vexa-slides convert -h
    vexa-slides check -h
    vexa-slides screenshot -h

OPTIONS
    -h, --help                     Show help
    -v, --version                  Show version
)usage";

const std::string_view kConvertUsage = R"usage(USAGE
    vexa-slides convert <filePath> [-o <outputDir>]

OPTIONS
    -o, --output  Output directory for PPTD files. Defaults to a same-name directory next to input
    -h, --help    Show help
)usage";

const std::string_view kCheckUsage = R"usage(USAGE
    vexa-slides check <dirPath> [options]

ARGUMENTS
    <dirPath>                              PPTD directory path

OPTIONS
    -i, --input <dirPath>                  PPTD directory path
    -p, --page <spec>                      Pages to check. Supports "all", "1", "1,3", "2-5"
    -s, --severity <spec>                  Filter issues by severity or type. Defaults to "all"
        --level <level>                    "keep" | "auto". Defaults to "keep"
        --text-overflow-width-ratio <n>    Text overflow width tolerance ratio
        --text-overflow-height-ratio <n>   Text overflow height tolerance ratio
        --text-overflow-min-overflow-px <n>
                                           Minimum text overflow pixels to report
    -h, --help                             Show help
)usage";

const std::string_view kScreenshotUsage = R"usage(USAGE
    vexa-slides screenshot <input> [-o <outputDir>] [options]

ARGUMENTS
    <input>                                PPTD directory, .pptd file, or .pptx file

OPTIONS
    -o, --output <outputDir>               Output directory for rendered pages (page-<N>.png/.jpg).
                                           Defaults to <inputDir>_screenshot next to input
    -p, --page <spec>                    Pages to render, 1-based. Supports "all", "1", "1,3", "2-5"
                                           (--pages 为同义别名)
        --scale <n>                        Render scale factor. Defaults to 2
        --fontDir <dir>                    Font directory (TTF; registry aliases are built in).
                                           Falls back to $VEXA_SLIDES_FONTS_DIR, then fonts/ next to
                                           the executable, then system fonts
        --compare <refDir>                 Reference image directory; diff each rendered page
        --threshold <n>                    Max allowed diff pixel ratio. Defaults to 0.02
        --diffOut <dir>                    Write per-page diff images (red = differing pixels)
        --format <png|jpg>                 Output format: png（默认）或 jpg（质量 90）；
                                           文件名均为 page-<N>.<ext>（N = 页序，1 起）
    -h, --help                             Show help
)usage";

}  // namespace pptd::cli
