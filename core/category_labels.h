// The label printed in front of every matching line, by data-file number.
// Each is a printf format whose only conversion is the "%s" at its end.
#pragma once

struct CategoryLabelEntry {
  int file;  // data-file number
  const char* label;
};

constexpr CategoryLabelEntry kCategoryLabelTable[] = {
    {0, "<普通词汇>%s"},         {101, "<主科技词汇>%s"},
    {102, "<主科技词汇>%s"},     {103, "<主科技词汇>%s"},
    {104, "<主科技词汇>%s"},     {2, "<航海航天词汇>%s"},
    {3, "<石油词汇>%s"},         {4, "<进出口词汇>%s"},
    {5, "<计算机网络词汇>%s"},   {6, "<医学制药词汇>%s"},
    {7, "<心理学词汇>%s"},       {8, "<次科技词汇>%s"},
    {9, "<机械专业词汇>%s"},     {10, "<生物词汇>%s"},
    {11, "<财经贸易词汇>%s"},    {12, "<媒体出版词汇>%s"},
    {13, "<建筑学词汇>%s"},      {14, "<政治词汇>%s"},
    {15, "<电子工程词汇>%s"},    {16, "<数学词汇>%s"},
    {17, "<化学及化工词汇>%s"},  {18, "<物理词汇>%s"},
    {19, "<汽车词汇>%s"},        {20, "<矿业词汇>%s"},
    {21, "<电信词汇>%s"},        {22, "<常用词汇>%s"},
    {23, "<股票词汇>%s"},        {24, "<教育教学词汇>%s"},
    {25, "<铸造焊接词汇>%s"},    {26, "<体育词汇>%s"},
    {27, "<法律词汇>%s"},        {28, "<土地词汇>%s"},
    {29, "<电线电缆词汇>%s"},    {30, "<服装词汇>%s"},
    {31, "<艺术词汇>%s"},
};
