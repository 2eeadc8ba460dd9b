# The trail emitter, the field particle system and the path control with its single-object
# path.
target_sources(vx_particles_controls PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KVI_ParticleTracer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVI_FieldPtclSys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVI_ParticlePathCtrl.cpp)
