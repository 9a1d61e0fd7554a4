// Every text the consoles print. The sources are UTF-8; the compiler stores
// them as GBK bytes (-fexec-charset=GBK), which is what the console shows.
#pragma once

// Printed at the start of every query; the keyword is typed behind the colon.
constexpr char kQueryPrompt[] = "\n请输入要查询的词汇(Please input the keyword):";

// 79 hyphens and a line feed.
constexpr char kSeparatorLine[] =
    "-------------------------------------------------------------------------------\n";

// printf format; one argument, the keyword.
constexpr char kQueryHeader[] =
    "您查找的词汇为(Keyword):%s \n[普通词汇最多输出20个,科技词汇最多输出200个]\n\n";

// printf format; the result count (int) and the elapsed seconds (double).
constexpr char kSummaryLine[] = "\n++++++共找到%d个相关结果,耗时:%f秒++++++\n";

// printf format; one argument, the data-file name.
constexpr char kOpenFailureMessage[] = "\n\n打开文件%s时出现错误，请确认存在此文件!\n\n";

constexpr char kCreateFailureMessage[] = "\n\n创建临时文件出错，请重新尝试\n\n";

// The title of the all-domain console; single-domain consoles use their name.
constexpr char kQuorTitle[] = "quor科技英语词典";

// The closing banner follows the title directly. Three lines; it must hold
// no percent sign.
constexpr char kBannerAfterTitle[] =
    "1.0版  编制：quor词典工作室\n"
    "网址：http://www.quor-dict.example  http://quor.example.org\n"
    "电子邮件：support@quor-dict.example\n";
