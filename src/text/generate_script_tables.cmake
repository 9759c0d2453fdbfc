# Writes the OpenCC dictionaries as text into a C++ file (cmake -P).
# In: OPENCC_DICT (the host's opencc_dict), DATA_DIR (OpenCC's .ocd2 files),
# WORK_DIR, TEMPLATE, OUTPUT.
foreach(dict TWVariantsRevPhrases TWVariantsRev HKVariantsRevPhrases HKVariantsRev TSPhrases TSCharacters)
  execute_process(
    COMMAND ${OPENCC_DICT} -i ${DATA_DIR}/${dict}.ocd2 -o ${WORK_DIR}/${dict}.txt -f ocd2 -t text
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "opencc_dict could not read ${DATA_DIR}/${dict}.ocd2")
  endif()
  file(READ ${WORK_DIR}/${dict}.txt ${dict})
  string(FIND "${${dict}}" ")QUILLO_OPENCC" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${dict} holds the raw string's end marker")
  endif()
endforeach()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
