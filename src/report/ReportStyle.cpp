// The report's style block: a centred white page on a dark ground on screen (zoomed), the
// plain page on paper. The rules stand as they always have, repeated properties included;
// by the cascade the later one wins.

#include "report/ReportEngine.h"

namespace {

// clang-format off
const char kScreenHead[] =
    "<style type=\"text/css\" media=\"screen\">" "\n"
    "BODY {text-decoration:none;text-transform:none;text-align:left;word-wrap:normal;word-break:normal;font-style:normal;font-weight:normal;font-size:0.8em;font-family:\"Lucida Grande\",Verdana,Arial;height:auto;padding-left:1cm;zoom:";
// Then the zoom in percent, then:
const char kScreenTail[] =
    "%;background-color:rgb(66,66,66);text-align:center} "
    "TABLE {text-decoration:none;text-transform:none;text-align:left;font-style:normal;font-weight:normal; font-size:0.8em;font-family:\"Lucida Grande\",Verdana,Arial} "
    "SMALL {float:none;clear:both;font-size:7px;font-family:\"Lucida Grande\",Verdana,Arial} "
    "H1 {float:none;clear:both;margin-top:0;margin-bottom:1em;font-size:1em;font-family:\"Lucida Grande\",Verdana,Arial} "
    "P {float:none;clear:both;margin-top:0.5em;margin-bottom:0.5em} "
    "#thePage, #theShadow {position:relative;background-color:white;padding:1.2cm;width:16cm;min-width:16cm;max-width:16cm;text-shadow:none;display:block;text-align:left} "
    "#theShadow {position:relative;background-color:rgb(66,66,66);width:18.4cm;min-width:18.4cm;max-width:18.4cm;-webkit-box-shadow:10px 10px 30px black;padding:0;margin:20px auto 20px auto} "
    "#theHeader {position:relative;float:none;clear:both;text-decoration:none;text-transform:none;text-align:left;word-wrap:normal;word-break:normal;font-style:normal;font-weight:normal;font-size:0.8em;font-family:\"Lucida Grande\",Verdana,Arial;margin-bottom:0.5cm;background-color:white;height:auto} "
    "#address {position:relative;float:left;text-decoration:none;text-transform:none;text-align:left;word-wrap:normal;word-break:normal;font-style:normal;font-weight: normal;font-size:0.8em;font-family:\"Lucida Grande\",Verdana,Arial;margin-top:1cm;margin-bottom:2cm;background-color:white;width:9.5cm;min-width:9.5cm;max-width:9.5cm;height:auto} "
    "#theRightHeader {position:absolute;top:2.7cm;left:5cm; margin:0px 2cm 0px auto; text-decoration:none;text-transform:none;text-align:right;word-wrap:normal;word-break:normal;font-style:normal;font-weight:normal;font-size:0.8em;font-family:\"Lucida Grande\",Verdana,Arial;height:auto; width:12cm;min-width:12cm;max-width:12cm} "
    "#theRightHeader TABLE {text-decoration:none;margin:0px 0px 0px auto;text-transform:none;text-align:left;font-style:normal;font-weight:normal;font-size:0.8em;font-family:\"Lucida Grande\",Verdana,Arial; width:auto;height:auto;border-bottom:1px solid black} "
    "#preface {position:relative;text-decoration:none;text-transform:none;text-align:left;word-wrap:normal;word-break:normal;font-style:normal;font-weight: normal;font-size:0.8em;font-family:\"Lucida Grande\",Verdana,Arial;margin-top:1cm;margin-bottom:1cm;background-color:white} "
    "#Out {position:relative;text-decoration:none;text-transform:none;text-align:left;font-style:normal;font-weight:normal;font-size:0.8em;font-family:\"Lucida Grande\",Verdana,Arial;width:auto;height:auto;width:100%;min-width:100%} "
    "#Out TD {margin:1px; border-bottom:1px solid silver} "
    "#PreText, #PostText {position:relative;clear:both;float:none;text-decoration:none;text-transform:none;text-align:justify;word-wrap:normal;word-break:normal;font-style:normal;font-weight: normal;font-size:0.8em;font-family:\"Lucida Grande\",Verdana,Arial;margin-top:0.5cm;margin-bottom:0;background-color:white;width:16cm;min-width:16cm;max-width:16cm} "
    "#PreText P, #PostText P {float:none;clear:both;margin-top:0.8em;margin-bottom:0.8em} "
    "</style>" "\n";

// Applies only when the page is laid out for printing, because of media="print"; none of the
// screen block's rules reach paper, so there is no dark ground, no zoom from Zoom and no shadowed
// page. Instead it sets zoom back to 100% and uses fixed pixel font sizes (14px body, 13px tables,
// 15px headings). Here #thePage and #theShadow keep only a white ground, with no widths, padding,
// centring margins or box shadow. Rules for ids such as #thePage or #Out take effect only on a
// page whose elements carry those ids; any other page gets just the BODY, TABLE, SMALL, H1 and P
// rules.
const char kPrint[] =
    "<style type=\"text/css\" media=\"print\">" "\n"
    "BODY {text-decoration:none;text-transform:none;text-align:left;word-wrap:normal;word-break:normal;font-style:normal; font-weight:normal; font-size:14px;font-family:\"Lucida Grande\",Verdana,Arial; height:auto; padding-left:1cm;zoom:100%} "
    "TABLE {text-decoration:none;text-transform:none;text-align:left;font-style:normal;font-weight:normal; font-size:13px;font-family:\"Lucida Grande\",Verdana,Arial} "
    "SMALL {float:none;clear:both;font-size:9px;font-family:\"Lucida Grande\",Verdana,Arial} "
    "H1 {float:none;clear:both;margin-top:0;margin-bottom:20px;font-size:15px;font-family:\"Lucida Grande\",Verdana,Arial} "
    "P {float:none;clear:both;margin-top:3px;margin-bottom:13px} "
    "#thePage, #theShadow {position:relative;background-color:white} "
    "#theHeader {position:relative;float:none;clear:both;text-decoration:none;text-transform:none;text-align:left;word-wrap:normal;word-break:normal;font-style:normal;font-weight:normal;font-size:11px;font-family:\"Lucida Grande\",Verdana,Arial;margin-bottom:0.5cm;background-color:white;height:auto} "
    "#address {position:relative;float:left;text-decoration:none;text-transform:none;text-align:left;word-wrap:normal;word-break:normal;font-style:normal;font-weight:normal;font-size:13px;font-family:\"Lucida Grande\",Verdana,Arial;margin-top:1cm;margin-bottom:2cm;width:9cm;min-width:9cm;max-width:9cm;height:auto} "
    "#theRightHeader {position:absolute;top:1.7cm;left:5cm; margin:0px 2cm 0px auto; text-decoration:none;text-transform:none;text-align:right;word-wrap:normal;word-break:normal;font-style:normal;font-weight:normal;font-size:12px;font-family:\"Lucida Grande\",Verdana,Arial;height:auto; width:12cm;min-width:12cm;max-width:12cm} "
    "#theRightHeader TABLE {text-decoration:none;margin:0px 0px 0px auto;text-transform:none;text-align:left;font-style:normal;font-weight:normal;font-size:11px;font-family:\"Lucida Grande\",Verdana,Arial; width:auto;height:auto;border-bottom:1px solid black} "
    "#preface {text-decoration:none;text-transform:none;text-align:left;word-wrap:normal;word-break:normal;font-style:normal;font-weight:normal;font-size:11px;font-family:\"Lucida Grande\",Verdana,Arial;margin-top:1cm;margin-bottom:1cm} "
    "#Out {text-decoration:none;text-transform:none;text-align:left;font-style:normal;font-weight:normal;font-size:14px;font-family:\"Lucida Grande\",Verdana,Arial;height:auto;width:16cm;min-width:16cm;max-width:16cm} "
    "#Out TD {margin:1px; border-bottom:1px solid silver} "
    "#PreText, #PostText {position:relative;clear:both;float:none;text-decoration:none;text-transform:none;text-align:justify;word-wrap:normal;word-break:normal;font-style:normal;font-weight: normal;font-size:13px;font-family:\"Lucida Grande\",Verdana,Arial;margin-top:1cm;margin-bottom:0;background-color:white;width:16cm;min-width:16cm;max-width:16cm} "
    "#PreText P, #PostText P {float:none;clear:both;margin-top:0.8em;margin-bottom:0.8em} "
    "</style>" "\n";
// clang-format on

} // namespace

// Builds both style elements as one string, screen first and print second. The head text stops
// right after "zoom:", the number follows, and the tail begins with "%". So a zoom of 75 gives
// "zoom:75%" and 120 gives "zoom:120%". The value is written as given, with no range check, and
// only the screen BODY rule carries it. Run calls this with Zoom on every run and stores the
// result in ReportCSS. StyledParts then puts it in front of the first closing head tag, unless the
// page already holds a style tag.
QString ReportEngine::StyleBlock(qint32 zoom) {
    // QString::number writes plain decimal digits, with a leading minus for a negative value and
    // never a locale's group separator, so the CSS value stays valid whatever locale the report
    // uses for its numbers. The three byte arrays are plain ASCII, so reading them as UTF-8
    // changes none of their characters.
    return QString::fromUtf8(kScreenHead) + QString::number(zoom) + QString::fromUtf8(kScreenTail) +
           QString::fromUtf8(kPrint);
}
