# The line controls: the shared ribbon pieces, the growing and sliding lines, the shooting lines
# and the waving line.
target_sources(vx_particles_controls PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KVI_LineRibbon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVI_WavingLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVI_LineCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVI_ShootingLine.cpp)
