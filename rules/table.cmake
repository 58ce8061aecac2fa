# The table model: chairs, players, turn timing, game start, settlement, fees
# and the table's records. Root of the rules chain.
kvlm_add_library(rules_table
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TablePlayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameTableMath.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameTableTiming.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameTableSettlement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameTableRecords.cpp
  LIBS plat_base plat_log plat_text)
list(APPEND KVLM_PARTS rules_table)
